#ifndef UNREADABLEFILES_H
#define UNREADABLEFILES_H

#include <QString>

// Files that could not be read, kept in the settings with their stamp (size
// and times of change) and the reason, so that a file is not read again
// until it changes.
// Each call opens the settings on its own: any thread may ask.
class UnreadableFiles
{
public:
    // group: the settings group that holds them.
    explicit UnreadableFiles(const QString &group);

    // Why the file could not be read, while it is as it was then; else empty.
    QString reason(const QString &fileName) const;
    // Nothing for a file that is not there.
    void remember(const QString &fileName, const QString &reason) const;
    void forget(const QString &fileName) const;

private:
    // The file's group below ours: the hash of its path, as paths hold
    // characters a key may not.
    QString groupOf(const QString &fileName) const;

    QString mGroup;
};

#endif // UNREADABLEFILES_H
