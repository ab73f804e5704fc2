#ifndef BENCHHOME_H
#define BENCHHOME_H

#include <QTemporaryDir>

// A folder of its own for the settings and data of a benchmark's application
// object, apart from the user's; made before the application object.
class BenchHome
{
public:
    BenchHome()
    {
        qputenv("XDG_CONFIG_HOME", mFolder.filePath("config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", mFolder.filePath("data").toLocal8Bit());
    }

private:
    QTemporaryDir mFolder;
};

#endif // BENCHHOME_H
