#include "hungfolder.h"

#include <QDir>
#include <QFile>

HungFolder::HungFolder()
{
    QDir().mkpath(path());
}

HungFolder::~HungFolder()
{
    release();
}

QString HungFolder::path() const
{
    // The folder the program sees, whatever links lead to the temporary one.
    return QDir(mRoot.path()).canonicalPath() + QStringLiteral("/mount");
}

QString HungFolder::filePath(const QString &name) const
{
    return path() + QLatin1Char('/') + name;
}

void HungFolder::hangFor(QProcessEnvironment &environment) const
{
    const QString preload = environment.value(QStringLiteral("LD_PRELOAD"));
    environment.insert(QStringLiteral("LD_PRELOAD"),
                       preload.isEmpty() ? QStringLiteral(HUNG_MOUNT_LIBRARY)
                                         : preload + QLatin1Char(':') + HUNG_MOUNT_LIBRARY);
    environment.insert(QStringLiteral("QUENWICK_HUNG_FOLDER"), path());
    environment.insert(QStringLiteral("QUENWICK_HUNG_RELEASE"), mRoot.filePath(QStringLiteral("released")));
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer's run-time then comes after the stand-in: it needs no
    // more than to come before the program's own code.
    const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (options.isEmpty() ? QString() : options + QLatin1Char(':'))
                           + QStringLiteral("verify_asan_link_order=0"));
#endif
}

bool HungFolder::release()
{
    QFile released(mRoot.filePath(QStringLiteral("released")));
    return released.exists() || released.open(QIODevice::WriteOnly);
}
