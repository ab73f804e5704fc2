#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The sanitizer build option: the shared streaming library links with each
// compiler that has the sanitizer runtimes (clang leaves them to the
// executable, so the library must not insist on having no symbol open), and
// every test whose sanitizer stops would pass by their exit code runs
// through the script that fails it on them.
class TestSanitizeBuild : public QObject
{
    Q_OBJECT

private slots:
    void streamingLibraryLinks_data();
    void streamingLibraryLinks();
    void passingStopsAreCaught();
};

void TestSanitizeBuild::streamingLibraryLinks_data()
{
    QTest::addColumn<QString>("cCompiler");
    QTest::addColumn<QString>("cxxCompiler");
    QTest::newRow("gcc") << "gcc"
                         << "g++";
    QTest::newRow("clang") << "clang"
                           << "clang++";
}

void TestSanitizeBuild::streamingLibraryLinks()
{
    QFETCH(QString, cCompiler);
    QFETCH(QString, cxxCompiler);
    if (QStandardPaths::findExecutable(cxxCompiler).isEmpty())
        QSKIP("This compiler is not installed");
    QTemporaryDir build;
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(CMAKE_COMMAND),
                {QStringLiteral("-S"), QStringLiteral(SOURCE_DIR), QStringLiteral("-B"), build.path(),
                 QStringLiteral("-G"), QStringLiteral("Ninja"), QStringLiteral("-DCMAKE_BUILD_TYPE=Debug"),
                 QStringLiteral("-DBUILD_TESTING=OFF"), QStringLiteral("-DQUENWICK_SANITIZE=ON"),
                 QStringLiteral("-DCMAKE_C_COMPILER=") + cCompiler,
                 QStringLiteral("-DCMAKE_CXX_COMPILER=") + cxxCompiler});
    QVERIFY(cmake.waitForFinished(600000));
    QVERIFY2(cmake.exitCode() == 0, cmake.readAll().right(2000).constData());
    cmake.start(QStringLiteral(CMAKE_COMMAND),
                {QStringLiteral("--build"), build.path(), QStringLiteral("--target"),
                 QStringLiteral("dvxVidStreamLib2"), QStringLiteral("-j3")});
    QVERIFY(cmake.waitForFinished(1500000));
    QVERIFY2(cmake.exitCode() == 0, cmake.readAll().right(2000).constData());
    // The library calls into both sanitizers' runtimes.
    QFile library(build.filePath(QStringLiteral("bin/libdvxVidStreamLib2.so")));
    QVERIFY(library.open(QIODevice::ReadOnly));
    const QByteArray bytes = library.readAll();
    QVERIFY(bytes.contains("__asan_"));
    QVERIFY(bytes.contains("__ubsan_"));
}

// A test whose environment gives sanitizer stops the exit code of success
// (the display tests, whose leaks must not fail them) runs through
// scripts/sanitizerstops.sh, each row of its own too: configured only.
void TestSanitizeBuild::passingStopsAreCaught()
{
    QTemporaryDir build;
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(CMAKE_COMMAND),
                {QStringLiteral("-S"), QStringLiteral(SOURCE_DIR), QStringLiteral("-B"), build.path(),
                 QStringLiteral("-G"), QStringLiteral("Ninja"), QStringLiteral("-DCMAKE_BUILD_TYPE=Debug"),
                 QStringLiteral("-DQUENWICK_SANITIZE=ON")});
    QVERIFY(cmake.waitForFinished(600000));
    QVERIFY2(cmake.exitCode() == 0, cmake.readAll().right(2000).constData());
    QProcess ctest;
    ctest.setWorkingDirectory(build.path());
    ctest.start(QFileInfo(QStringLiteral(CMAKE_COMMAND)).dir().filePath(QStringLiteral("ctest")),
                {QStringLiteral("--show-only=json-v1")});
    QVERIFY(ctest.waitForFinished(600000));
    QVERIFY2(ctest.exitCode() == 0, ctest.readAllStandardError().constData());
    const QJsonArray tests = QJsonDocument::fromJson(ctest.readAllStandardOutput()).object().value("tests").toArray();
    QVERIFY(!tests.isEmpty());
    int caught = 0;
    for (const QJsonValue &test : tests) {
        const QJsonObject object = test.toObject();
        bool passing = false;
        for (const QJsonValue &property : object.value("properties").toArray()) {
            if (property.toObject().value("name") != QStringLiteral("ENVIRONMENT"))
                continue;
            for (const QJsonValue &setting : property.toObject().value("value").toArray())
                passing = passing || setting.toString().contains(QStringLiteral("exitcode=0"));
        }
        if (!passing)
            continue;
        const QString command = object.value("command").toArray().first().toString();
        QVERIFY2(command == QStringLiteral(SOURCE_DIR "/scripts/sanitizerstops.sh"),
                 qPrintable(object.value("name").toString() + QStringLiteral(" does not run through the script")));
        ++caught;
    }
    QVERIFY(caught > 0);
}

QTEST_GUILESS_MAIN(TestSanitizeBuild)
#include "tst_sanitizebuild.moc"
