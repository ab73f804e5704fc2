#ifndef TESTENVIRONMENT_H
#define TESTENVIRONMENT_H

#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Points HOME and the XDG folders at a fresh temporary folder for the whole
// test process, so no test reads or writes the user's own settings or data,
// and gives the process the program's identity.
class TestEnvironment
{
public:
    TestEnvironment();

    QString path() const { return mDir.path(); }
    // An environment for a child process, with folders of its own below ours
    // and no shader cache of the OpenGL driver.
    static QProcessEnvironment childEnvironment(const QString &root);
    // Stores in the settings that this version's start-up dialog was seen and
    // is not to be shown again, so opening the outputs asks nothing.
    static void markStartupDialogSeen(QSettings &settings);

private:
    QTemporaryDir mDir;
};

#define QUENWICK_TEST_MAIN_WITH(AppClass, TestClass)                                                                   \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        TestEnvironment environment;                                                                                   \
        AppClass app(argc, argv);                                                                                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// A test process with the real application object.
#define QUENWICK_TEST_MAIN(TestClass) QUENWICK_TEST_MAIN_WITH(App, TestClass)

#endif // TESTENVIRONMENT_H
