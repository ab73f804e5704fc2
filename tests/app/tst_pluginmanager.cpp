/*
 * Copies built test plug-ins under chosen names into temporary application and data folders, then
 * loads them once through the application's plug-in manager while a message handler records every
 * Qt message. The slots run in their declared order and read that shared record, the manager's
 * lists and the load state of each library. Later slots clear the record first so that only their
 * own messages count. unloadsNewestFirst empties the manager, and cleanupTestCase then restores
 * the previous handler.
 */
#include "app/app.h"
#include "interfaces/interfaceplugin.h"
#include "interfaces/interfacerender.h"
#include "testenvironment.h"
#include "ui/mainwindow.h"

#include <QDockWidget>
#include <QMenu>
#include <QPluginLoader>
#include <QTemporaryDir>

// The plug-in host: two folders, the data folder winning for the same
// lower-cased name, load order, the warnings for files that are no plug-ins,
// which instances are initialised and rendered, and the unload order.
class TestPluginManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loadsInNameOrderWithTheDataFolderWinning();
    void warnsForFilesThatAreNoPlugins();
    void keepsPluginEntriesAndRenderHooks();
    void mainWindowInitialisesRendersAndDeinitialises();
    void unloadsNewestFirst();

private:
    QString appFile(const QString &name) const { return mAppFolder.filePath("plugins/" + name); }
    QString dataFile(const QString &name) const { return mDataFolder.filePath("plugins/" + name); }

    QTemporaryDir mAppFolder;
    QTemporaryDir mDataFolder;
};

namespace {

// Filled by recordMessage while the handler is installed, in the order the messages arrive.
QStringList messages;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Indexed by QtMsgType: debug 0, warning 1, critical 2, fatal 3, info 4. The previous handler
    // is not called, so recorded messages do not reach the output.
    static const char *const prefixes[] = {"debug", "warning", "critical", "fatal", "info"};
    messages << QStringLiteral("%1: %2").arg(QLatin1String(prefixes[type]), message);
}

bool copyPlugin(const QString &kind, const QString &target)
{
    // A copy fails if the target already exists, so each name is written once per run.
    return QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/libtst_plugin_%1.so").arg(kind), target);
}

PluginManager *manager()
{
    return App::instance()->pluginManager();
}

QString fileNameOf(QObject *instance)
{
    // The comparisons below expect an instance's object name to end in its plug-in's file name.
    return QFileInfo(instance->objectName()).fileName();
}

} // namespace

// The recorded messages with the prefix, without it, in order.
QStringList messagesStartingWith(const QString &prefix)
{
    // For example, with the prefix "debug: \"Loading Plugin " the line "debug: \"Loading Plugin
    // /p/a.so\"" gives "/p/a.so\"", which is why the expected paths get a closing quote.
    QStringList found;
    for (const QString &message : qAsConst(messages)) {
        if (message.startsWith(prefix))
            found << message.mid(prefix.size());
    }
    return found;
}

void TestPluginManager::initTestCase()
{
    QVERIFY(QDir(mAppFolder.path()).mkdir("plugins"));
    QVERIFY(QDir(mDataFolder.path()).mkdir("plugins"));

    // Application folder: Foo.so is hidden by the data folder's foo.so.
    QVERIFY(copyPlugin("entryrender", appFile("B_entry.so")));
    QVERIFY(copyPlugin("render", appFile("c_render.so")));
    QVERIFY(copyPlugin("neither", appFile("d_neither.so")));
    QVERIFY(copyPlugin("neither", appFile("Foo.so")));
    // A name starting with a dot: it is expected in no list of loaded files below.
    QVERIFY(copyPlugin("entryrender", appFile(".hidden.so")));
    QFile text(appFile("e_readme.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("Plug-ins go here.\n");
    text.close();
    // A third of a real plug-in: a library cut short, which is expected to give a warning.
    QFile broken(appFile("f_broken.so"));
    QFile whole(QStringLiteral(TEST_PLUGIN_DIR "/libtst_plugin_entryrender.so"));
    QVERIFY(whole.open(QIODevice::ReadOnly) && broken.open(QIODevice::WriteOnly));
    broken.write(whole.read(whole.size() / 3));
    broken.close();

    QVERIFY(copyPlugin("entryrender", dataFile("a_entry.so")));
    QVERIFY(copyPlugin("entryrender", dataFile("foo.so")));

    // Installed before the paths are added and loaded, so every loading message is recorded.
    previousHandler = qInstallMessageHandler(recordMessage);
    manager()->addPath(mAppFolder.filePath("plugins"));
    manager()->addPath(mDataFolder.filePath("plugins"));
    // A folder that does not exist adds neither a loading line nor a warning.
    manager()->addPath(mDataFolder.filePath("missing"));
    manager()->loadPlugins();
}

void TestPluginManager::cleanupTestCase()
{
    // Runs even if earlier slots failed, so the plug-ins are unloaded before the handler goes
    // back.
    manager()->unloadPlugins();
    qInstallMessageHandler(previousHandler);
}

void TestPluginManager::loadsInNameOrderWithTheDataFolderWinning()
{
    // Sorted by lower-cased name across both folders. The data folder's foo.so stands in for
    // Foo.so, and .hidden.so is not loaded.
    const QStringList expected = {
        dataFile("a_entry.so"),  appFile("B_entry.so"),  appFile("c_render.so"), appFile("d_neither.so"),
        appFile("e_readme.txt"), appFile("f_broken.so"), dataFile("foo.so"),
    };
    QStringList loading;
    for (const QString &path : expected)
        loading << path + '"';
    QCOMPARE(messagesStartingWith("debug: \"Loading Plugin "), loading);
    QVERIFY(!QPluginLoader(appFile("Foo.so")).isLoaded());
}

void TestPluginManager::warnsForFilesThatAreNoPlugins()
{
    const QStringList warnings = messagesStartingWith("warning: ");
    // Only the text file and the cut library warn. d_neither.so loads without being an entry.
    QCOMPARE(warnings.size(), 2);
    QVERIFY2(warnings.at(0).contains("e_readme.txt"), qPrintable(warnings.at(0)));
    QVERIFY2(warnings.at(1).contains("f_broken.so"), qPrintable(warnings.at(1)));
}

void TestPluginManager::keepsPluginEntriesAndRenderHooks()
{
    const QStringList entries = {"a_entry.so", "B_entry.so", "foo.so"};
    QStringList plugins, renders;
    // c_render.so only renders, and it appears in neither list: render hooks come from plug-in
    // entries alone.
    for (InterfacePlugin *plugin : manager()->plugins())
        plugins << fileNameOf(dynamic_cast<QObject *>(plugin));
    for (InterfaceRender *render : manager()->renderPlugins())
        renders << fileNameOf(dynamic_cast<QObject *>(render));
    QCOMPARE(plugins, entries);
    QCOMPARE(renders, entries);
    // Instances that are no plug-in entry stay loaded until shut-down.
    QVERIFY(QPluginLoader(appFile("d_neither.so")).isLoaded());
    QVERIFY(QPluginLoader(appFile("c_render.so")).isLoaded());
}

void TestPluginManager::mainWindowInitialisesRendersAndDeinitialises()
{
    // Cleared so that only the window's construction counts.
    messages.clear();
    MainWindow window;
    QCOMPARE(messagesStartingWith("debug: plugin "),
             QStringList({"a_entry.so initialise", "B_entry.so initialise", "foo.so initialise"}));
    // Each registered a dock under the same title: the last one holds the entry.
    const QList<QAction *> entries = window.findChild<QMenu *>("menuWindow")->actions();
    QCOMPARE(std::count_if(entries.cbegin(), entries.cend(), [](QAction *a) { return a->text() == "Test dock"; }), 1);
    // The map keeps the dock of the last plug-in that registered the title.
    QCOMPARE(window.docks().value("Test dock"), window.findChildren<QDockWidget *>().last());

    messages.clear();
    // The timer value, 40, is passed on to every render call.
    window.onGlobalTimer(40);
    QCOMPARE(messagesStartingWith("debug: plugin "),
             QStringList({"a_entry.so render 40", "B_entry.so render 40", "foo.so render 40"}));

    messages.clear();
    // Closed twice: each plug-in must still be deinitialised only once.
    window.close();
    window.close();
    QCOMPARE(messagesStartingWith("debug: plugin "),
             QStringList({"a_entry.so deinitialise", "B_entry.so deinitialise", "foo.so deinitialise"}));
}

void TestPluginManager::unloadsNewestFirst()
{
    messages.clear();
    // Reverse load order, including the loaded libraries that are not entries. The text file, the
    // cut library and Foo.so never loaded, so they do not appear.
    manager()->unloadPlugins();
    QCOMPARE(messagesStartingWith("debug: plugin "),
             QStringList({"foo.so unloaded", "d_neither.so unloaded", "c_render.so unloaded", "B_entry.so unloaded",
                          "a_entry.so unloaded"}));
    QVERIFY(manager()->plugins().isEmpty());
    QVERIFY(manager()->renderPlugins().isEmpty());
    QVERIFY(!QPluginLoader(appFile("d_neither.so")).isLoaded());
}

QUENWICK_TEST_MAIN(TestPluginManager)
#include "tst_pluginmanager.moc"
