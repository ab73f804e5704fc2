#include "filesaver.h"

#include "app/pooltasks.h"
#include "filedraft.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

// The saves asked for and not yet begun, and those under way, by file.
struct Underway
{
    QMutex mutex;
    QHash<QString, int> expected;
    QHash<QString, int> saving;
    // Set by giveUp().
    std::atomic<bool> givenUp{false};
};

Underway &underway()
{
    static Underway saves;
    return saves;
}

// Counts the save of a file from its beginning to its end.
class Counted
{
public:
    explicit Counted(const QString &path)
        : mPath(path)
    {
        Underway &saves = underway();
        const QMutexLocker lock(&saves.mutex);
        if (saves.expected.value(mPath) > 0 && --saves.expected[mPath] == 0)
            saves.expected.remove(mPath);
        ++saves.saving[mPath];
    }
    ~Counted()
    {
        Underway &saves = underway();
        const QMutexLocker lock(&saves.mutex);
        if (--saves.saving[mPath] == 0)
            saves.saving.remove(mPath);
    }
    Counted(const Counted &) = delete;
    Counted &operator=(const Counted &) = delete;

private:
    QString mPath;
};

} // namespace

bool FileSaver::save(const QString &path, const QByteArray &bytes, QString *error)
{
    // The quit's bound ends after the count: a quit that no longer waits
    // finds the file counted as written.
    PoolTasks::Finishing finishing;
    finishing.begin();
    const Counted counted(path);
    FileDraft draft(path);
    if (draft.write(bytes) && draft.commit([]() { return !underway().givenUp; }))
        return true;
    if (error)
        *error = draft.errorString();
    return false;
}

void FileSaver::expect(const QString &path)
{
    Underway &saves = underway();
    const QMutexLocker lock(&saves.mutex);
    ++saves.expected[path];
}

QStringList FileSaver::giveUp()
{
    Underway &saves = underway();
    const QMutexLocker lock(&saves.mutex);
    saves.givenUp = true;
    QStringList files = saves.expected.keys() + saves.saving.keys();
    files.removeDuplicates();
    files.sort();
    return files;
}
