#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The sanitizer build option: the shared streaming library links with each
// compiler that has the sanitizer runtimes (clang leaves them to the
// executable, so the library must not insist on having no symbol open).
class TestSanitizeBuild : public QObject
{
    Q_OBJECT

private slots:
    void streamingLibraryLinks_data();
    void streamingLibraryLinks();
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

QTEST_GUILESS_MAIN(TestSanitizeBuild)
#include "tst_sanitizebuild.moc"
