#ifndef PRELOADEDDRIVE_H
#define PRELOADEDDRIVE_H

#include "filebytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// The drive that stops answering inside this test's own process: the
// stand-in (hungmount.c) preloaded by the test's environment in CMake holds
// every call on QUENWICK_HUNG_FOLDER while the file QUENWICK_HUNG_RELEASE
// names is away. The drive answers again when this goes, so that no call is
// held for good after a failure.
class PreloadedDrive
{
public:
    PreloadedDrive()
        : mFolder(qEnvironmentVariable("QUENWICK_HUNG_FOLDER"))
        , mReleased(qEnvironmentVariable("QUENWICK_HUNG_RELEASE"))
    {
    }
    ~PreloadedDrive()
    {
        if (isPreloaded())
            answer();
    }
    PreloadedDrive(const PreloadedDrive &) = delete;
    PreloadedDrive &operator=(const PreloadedDrive &) = delete;

    // False when the test runs without the stand-in: it skips.
    bool isPreloaded() const { return !mFolder.isEmpty() && !mReleased.isEmpty(); }
    // Makes the drive's folder, the drive answering.
    bool prepare() const
    {
        return QDir().mkpath(QFileInfo(mReleased).absolutePath()) && answer() && QDir().mkpath(mFolder);
    }
    QString filePath(const QString &name) const { return mFolder + QLatin1Char('/') + name; }
    bool answer() const { return writeFileBytes(mReleased, QByteArray()); }
    bool stopAnswering() const { return !QFile::exists(mReleased) || QFile::remove(mReleased); }
    // The file whose presence lets the drive answer.
    QString releaseFile() const { return mReleased; }

private:
    const QString mFolder;
    const QString mReleased;
};

#endif // PRELOADEDDRIVE_H
