/*
 * Installs the build's kit component into a temporary prefix, checks that the prefix holds every
 * interface header, the listed texture sources and the CMake package files, then copies the
 * example plug-in's files out of the source tree and builds them with Ninja against that prefix,
 * with warnings treated as errors. The last slot places the built library in the program's data
 * folder and checks from the log that this copy was loaded, rendered and deinitialised. The slots
 * share state and rely on running in declared order: initTestCase sets mPrefix, and
 * exampleBuildsOutsideTheTree sets mPlugin, which programLoadsTheOutsideBuild needs.
 */
#include "app/app.h"
#include "process/programrunner.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// The plug-in kit as a plug-in author uses it: installed with cmake --install,
// the example plug-in copied out of the tree and built against it, and the
// program loading that build.
class TestPluginKit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void kitHoldsHeadersAndPackage_data();
    void kitHoldsHeadersAndPackage();
    void exampleBuildsOutsideTheTree();
    void programLoadsTheOutsideBuild();

private:
    // Runs CMake with the arguments; the output goes to the test log on failure.
    static bool cmake(const QStringList &arguments);
    // Copies only the files at the top level of the folder, not subfolders, and stops at the first
    // file that fails; QFile::copy does not overwrite an existing file.
    static bool copyFolder(const QString &from, const QString &to);

    // Holds the kit prefix, the copied example source and its build folder, all removed when the
    // directory is destroyed.
    QTemporaryDir mWork;
    QString mPrefix;
    // Stays empty unless the example built, so the loading test can tell the difference.
    QString mPlugin;
};

bool TestPluginKit::cmake(const QStringList &arguments)
{
    QProcess process;
    // Merged channels let readAll collect both standard output and standard error for the warning.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(CMAKE_COMMAND), arguments);
    // Up to 240 seconds; a run that has not finished by then counts as a failure.
    const bool finished = process.waitForFinished(240000);
    const QByteArray output = process.readAll();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << QString::fromLocal8Bit(output);
        return false;
    }
    return true;
}

bool TestPluginKit::copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QString &name : source.entryList(QDir::Files))
        if (!QFile::copy(source.filePath(name), QDir(to).filePath(name)))
            return false;
    return true;
}

void TestPluginKit::initTestCase()
{
    QVERIFY(mWork.isValid());
    mPrefix = mWork.filePath(QStringLiteral("kit"));
    // With --component kit, only the files installed for that component land under the prefix.
    QVERIFY(cmake({QStringLiteral("--install"), QStringLiteral(BUILD_DIR), QStringLiteral("--component"),
                   QStringLiteral("kit"), QStringLiteral("--prefix"), mPrefix}));
}

void TestPluginKit::kitHoldsHeadersAndPackage_data()
{
    QTest::addColumn<QString>("file");
    const QDir interfaces(QStringLiteral(SOURCE_DIR "/interfaces"));
    // One row per header in the interfaces folder, so a header added there fails until the kit
    // installs it too.
    for (const QString &header : interfaces.entryList({QStringLiteral("*.h")}, QDir::Files))
        QTest::newRow(qPrintable(header)) << QStringLiteral("include/quenwick/interfaces/") + header;
    for (const char *file : {"texture.h", "texture.cpp", "playbackclock.h", "playbackclock.cpp"})
        QTest::newRow(file) << QStringLiteral("include/quenwick/textures/") + QString::fromLatin1(file);
    for (const char *file : {"QuenwickConfig.cmake", "QuenwickConfigVersion.cmake", "QuenwickTargets.cmake"})
        QTest::newRow(file) << QStringLiteral("lib/cmake/Quenwick/") + QString::fromLatin1(file);
}

void TestPluginKit::kitHoldsHeadersAndPackage()
{
    QFETCH(QString, file);
    QVERIFY2(QFile::exists(QDir(mPrefix).filePath(file)), qPrintable(file));
}

void TestPluginKit::exampleBuildsOutsideTheTree()
{
    const QString source = mWork.filePath(QStringLiteral("example"));
    const QString build = mWork.filePath(QStringLiteral("example-build"));
    QVERIFY(copyFolder(QStringLiteral(SOURCE_DIR "/plugins/example"), source));
    QVERIFY(
        cmake({QStringLiteral("-S"), source, QStringLiteral("-B"), build, QStringLiteral("-G"), QStringLiteral("Ninja"),
               QStringLiteral("-DCMAKE_BUILD_TYPE=Release"), QStringLiteral("-DCMAKE_PREFIX_PATH=") + mPrefix,
               QStringLiteral("-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror")}));
    QVERIFY(cmake({QStringLiteral("--build"), build}));
    mPlugin = QDir(build).filePath(QStringLiteral("qnk_example.so"));
    QVERIFY(QFile::exists(mPlugin));
}

void TestPluginKit::programLoadsTheOutsideBuild()
{
    QVERIFY2(!mPlugin.isEmpty(), "the example was not built");
    // The data folder's plug-in takes the place of the one of the same name
    // beside the executable.
    ProgramRunner runner;
    const QString folder = runner.dataFolder() + QStringLiteral("/plugins");
    QVERIFY(QDir().mkpath(folder));
    const QString plugin = folder + QStringLiteral("/qnk_example.so");
    // Fails if a file of that name is already in the data folder, since QFile::copy will not
    // replace it.
    QVERIFY(QFile::copy(mPlugin, plugin));

    QVERIFY(runner.start());
    // The run is closed only after the plug-in reports its first rendered frame.
    QVERIFY(runner.waitForLog(QStringLiteral("Example plug-in rendered its first frame")));
    QVERIFY(runner.closeMainWindow());
    QCOMPARE(runner.exitCode(), 0);
    const QStringList lines = runner.logLines();
    // The logged path is the data folder's copy, proving it was loaded instead of the one beside
    // the executable.
    QVERIFY(lines.contains(QStringLiteral("[DEBUG] \"Loading Plugin %1\"").arg(plugin)));
    QVERIFY(lines.contains(QStringLiteral("[DEBUG] Example plug-in deinitialised")));
}

QUENWICK_TEST_MAIN(TestPluginKit)
#include "tst_pluginkit.moc"
