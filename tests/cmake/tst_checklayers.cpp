/*
 * Runs a CMake script that checks which folders' headers each source file may include. It runs on
 * small trees built for each data row and on the program's own tree. Each row makes a temporary
 * tree with empty copies of the headers the rows name, writes one source file holding a single
 * include, and expects exit code 0 exactly when the include is allowed. For a refused include, the
 * error text must also name the source file.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The include check on small trees of its own, and on the program's tree.
class TestCheckLayers : public QObject
{
    Q_OBJECT

private slots:
    void fixture_data();
    void fixture();
    void programTree();

private:
    // Runs the check on a folder; the exit code and the error text.
    static int check(const QString &root, QByteArray *output = nullptr);
};

// Runs cmake -P with ROOT set to the folder. It returns -1 when the process never starts or does
// not finish within 60 seconds; otherwise it returns the exit code, copying standard error to
// output when one is given.
int TestCheckLayers::check(const QString &root, QByteArray *output)
{
    QProcess process;
    process.start(QStringLiteral(CMAKE_COMMAND),
                  {QStringLiteral("-DROOT=%1").arg(root), QStringLiteral("-P"), QStringLiteral(CHECK_SCRIPT)});
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = process.readAllStandardError();
    return process.exitCode();
}

void TestCheckLayers::fixture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("include");
    QTest::addColumn<bool>("allowed");

    // clang-format off
    QTest::newRow("own folder") << "picture/tools/tool.cpp" << "picture/tools/tool.h" << true;
    QTest::newRow("beside the file") << "picture/tools/tool.cpp" << "tool.h" << true;
    QTest::newRow("lower folder") << "picture/tools/tool.cpp" << "app/app.h" << true;
    QTest::newRow("interfaces from app") << "app/app.h" << "interfaces/interfaceapp.h" << true;
    QTest::newRow("everything from the program") << "program/main.cpp" << "ui/mainwindow.h" << true;
    QTest::newRow("system header") << "app/app.cpp" << "<QObject>" << true;
    QTest::newRow("ui from picture") << "picture/tools/tool.cpp" << "ui/mainwindow.h" << false;
    QTest::newRow("picture from app") << "app/app.cpp" << "picture/tools/tool.h" << false;
    QTest::newRow("panels from picture") << "picture/layers/layer.h" << "panels/panel.h" << false;
    QTest::newRow("ui from panels") << "panels/panel.cpp" << "ui/mainwindow.h" << false;
    QTest::newRow("textures from app") << "app/app.cpp" << "textures/texture.h" << false;
    QTest::newRow("program from ui") << "ui/mainwindow.cpp" << "program/main.h" << false;
    // From picture/tools this path resolves to ui/mainwindow.h, which the fixture creates, so the
    // row is refused even though the file it names exists.
    QTest::newRow("upward by relative path") << "picture/tools/tool.cpp" << "../../ui/mainwindow.h" << false;
    QTest::newRow("angle brackets") << "app/app.cpp" << "<ui/mainwindow.h>" << false;
    QTest::newRow("program from a plug-in") << "plugins/example/exampleplugin.cpp" << "app/app.h" << false;
    QTest::newRow("interfaces from a plug-in") << "plugins/example/exampleplugin.cpp" << "interfaces/interfaceapp.h"
                                               << true;
    QTest::newRow("program from the streaming library") << "vidstream/streamlog.cpp" << "app/app.h" << false;
    // clang-format on
}

void TestCheckLayers::fixture()
{
    QFETCH(QString, file);
    QFETCH(QString, include);
    QFETCH(bool, allowed);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    // Every header the rows name exists, so relative includes resolve.
    for (const char *header : {"picture/tools/tool.h", "ui/mainwindow.h", "app/app.h", "interfaces/interfaceapp.h",
                               "panels/panel.h", "textures/texture.h", "program/main.h"}) {
        QVERIFY(dir.mkpath(QFileInfo(QString::fromLatin1(header)).path()));
        QFile empty(dir.filePath(QString::fromLatin1(header)));
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    QVERIFY(dir.mkpath(QFileInfo(file).path()));
    QFile source(dir.filePath(file));
    // Append keeps an existing file when the row's source is itself one of the headers made above,
    // as app/app.h is for the interfaces row.
    QVERIFY(source.open(QIODevice::WriteOnly | QIODevice::Append));
    // Angle-bracket includes are written as given; any other include is put in double quotes, so
    // tool.h becomes #include "tool.h".
    const QString quoted = include.startsWith('<') ? include : QStringLiteral("\"%1\"").arg(include);
    source.write(QStringLiteral("#include %1\n").arg(quoted).toUtf8());
    source.close();

    QByteArray output;
    const int code = check(root.path(), &output);
    QCOMPARE(code == 0, allowed);
    if (!allowed)
        QVERIFY2(output.contains(file.toUtf8()), output.constData());
}

void TestCheckLayers::programTree()
{
    QByteArray output;
    // The program's own tree must pass, and on failure the script's error text becomes the
    // message.
    QVERIFY2(check(QStringLiteral(SOURCE_DIR), &output) == 0, output.constData());
}

QTEST_GUILESS_MAIN(TestCheckLayers)
#include "tst_checklayers.moc"
