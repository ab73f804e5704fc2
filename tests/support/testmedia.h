#ifndef TESTMEDIA_H
#define TESTMEDIA_H

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

// Media made at test time with the ffmpeg command.
namespace TestMedia {

// Runs "ffmpeg -v error -y <arguments> <path>"; empty on success, else what
// went wrong.
QString make(const QString &path, const QStringList &arguments);

// One HAP packet ("hap", "hap_alpha" or "hap_q") of a test picture of the
// size (sides multiples of 4), made with the extra encoder options; empty
// when ffmpeg failed.
QByteArray hapPacket(const QSize &size, const QString &format, const QStringList &options = {});

} // namespace TestMedia

#endif // TESTMEDIA_H
