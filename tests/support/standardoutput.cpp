#include "standardoutput.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

StandardOutput::StandardOutput()
{
    if (!mFile.open())
        return;
    std::fflush(stdout);
    mSaved = dup(STDOUT_FILENO);
    if (mSaved >= 0 && dup2(mFile.handle(), STDOUT_FILENO) < 0) {
        close(mSaved);
        mSaved = -1;
    }
}

StandardOutput::~StandardOutput()
{
    take();
}

QByteArray StandardOutput::written()
{
    std::fflush(stdout);
    // Read through a file of its own: the redirected descriptor's position
    // is the writers'.
    QFile file(mFile.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray StandardOutput::take()
{
    if (mSaved < 0)
        return QByteArray();
    const QByteArray text = written();
    dup2(mSaved, STDOUT_FILENO);
    close(mSaved);
    mSaved = -1;
    // Nothing is lost from the console, a test's own messages included.
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    return text;
}
