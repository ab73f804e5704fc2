#include "durablesettings.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Flushes what the system holds of the file or folder to the disk; the
// system's reason when it can't.
QString flushToDisk(const QString &path, int flags)
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (handle < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const bool flushed = ::fsync(handle) == 0;
    const int error = errno;
    ::close(handle);
    return flushed ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool DurableSettings::write(const QSettings &settings)
{
    // The status of a settings object keeps the first error it met (a
    // damaged file read at the start, since written whole): one made now
    // shares the changes not yet written and tells of this write alone.
    QSettings writing(settings.fileName(), settings.format());
    writing.sync();
    QString reason;
    if (writing.status() == QSettings::AccessError) {
        reason = QStringLiteral("the file or its folder can't be written (a full disk, a read-only folder)");
    } else if (writing.status() == QSettings::FormatError) {
        reason = QStringLiteral("the file holds what can't be read, and is kept as it is");
    } else {
        // The file's bytes, then the folder that holds its new name.
        reason = flushToDisk(settings.fileName(), 0);
        if (reason.isEmpty())
            reason = flushToDisk(QFileInfo(settings.fileName()).absolutePath(), O_DIRECTORY);
    }
    if (reason.isEmpty())
        return true;
    qWarning().noquote()
        << QStringLiteral("The settings were not written to \"%1\": %2").arg(settings.fileName(), reason);
    return false;
}
