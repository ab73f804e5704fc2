#ifndef DURABLESETTINGS_H
#define DURABLESETTINGS_H

class QSettings;

// Writes the settings to their file and on to the disk: the file and the
// folder that holds its new name are flushed, so that a power cut after the
// program's end finds them as written. A write that failed (a full disk, a
// read-only folder) is logged as such.
class DurableSettings
{
public:
    // False, logged, when the settings were not written.
    static bool write(const QSettings &settings);
};

#endif // DURABLESETTINGS_H
