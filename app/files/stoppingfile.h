#ifndef STOPPINGFILE_H
#define STOPPINGFILE_H

#include <QFile>

// A file whose reads fail once the work on the reading thread should stop
// (the program quits, or the task was cancelled), so that a decoder reading
// through it gives up at its next read instead of holding up the quit.
class StoppingFile : public QFile
{
public:
    using QFile::QFile;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
};

#endif // STOPPINGFILE_H
