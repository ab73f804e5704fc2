#include "testenvironment.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdlib>

namespace {

// The version the program gives itself, which its start-up dialog remembers.
const char *const ProgramVersion = "1.5.1";

const char *const folderVariables[][2] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_DATA_HOME", "data"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_RUNTIME_DIR", "runtime"},
};

} // namespace

TestEnvironment::TestEnvironment()
{
    const QProcessEnvironment environment = childEnvironment(mDir.path());
    for (const auto &variable : folderVariables)
        qputenv(variable[0], environment.value(QLatin1String(variable[0])).toLocal8Bit());

    QCoreApplication::setApplicationName(QStringLiteral("Quenwick"));
    QCoreApplication::setApplicationVersion(QLatin1String(ProgramVersion));
    QCoreApplication::setOrganizationName(QStringLiteral("Vaskmere"));
}

QProcessEnvironment TestEnvironment::childEnvironment(const QString &root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &variable : folderVariables) {
        const QString folder = QDir(root).filePath(QLatin1String(variable[1]));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QLatin1String(variable[0]), folder);
    }
    // Mesa writes compiled shaders to its cache (in the fresh cache folder
    // above, of no use to a later run) from a thread of its own: on a disk
    // busy with other work, a write under way held the process's end for
    // seconds after the program's last line, which is no part of its end.
    environment.insert(QStringLiteral("MESA_SHADER_CACHE_DISABLE"), QStringLiteral("true"));
    return environment;
}

void TestEnvironment::markStartupDialogSeen(QSettings &settings)
{
    settings.beginGroup(QStringLiteral("StartupDialog"));
    settings.setValue(QStringLiteral("LastVersion"), QLatin1String(ProgramVersion));
    settings.setValue(QStringLiteral("AlwaysShow"), false);
    settings.endGroup();
    // Nor does the news dialog reach a web site: nothing answers on this port.
    settings.setValue(QStringLiteral("Web/NewsSite"), QStringLiteral("http://127.0.0.1:9"));
    settings.sync();
}
