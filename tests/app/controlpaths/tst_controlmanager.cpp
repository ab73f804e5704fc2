/*
 * Tests the control-path tree. init registers the same paths on a fresh manager before each test,
 * and the slots the manager invokes append text to Receiver::calls, or to a list shared by
 * Listener objects. Each line has the form slot, path, then comma-joined values. Each test drives
 * the manager with input, removal or output and compares those lines with what should be
 * delivered. cleanup deletes the manager and receiver, so no registration carries over.
 */
#include "app/controlpaths/control.h"
#include "app/controlpaths/controlmanager.h"
#include "interfaces/interfacecontrollistener.h"
#include "testenvironment.h"

#include "app/app.h"

namespace {

// For example QVariantList{1, "a"} gives "1,a", and an empty list gives an empty string.
QString joined(const QVariantList &values)
{
    QStringList texts;
    for (const QVariant &value : values)
        texts << value.toString();
    return texts.join(QLatin1Char(','));
}

} // namespace

// Records every value that reaches one of its slots.
class Receiver : public QObject
{
    Q_OBJECT

public:
    QStringList calls;

public slots:
    void ctlBrightness(const QString &path, const QVariantList &values) { record("ctlBrightness", path, values); }
    void ctlColour(const QString &path, const QVariantList &values) { record("ctlColour", path, values); }
    void oscCursorX(const QString &path, const QVariantList &values) { record("oscCursorX", path, values); }
    void oscCursorY(const QString &path, const QVariantList &values) { record("oscCursorY", path, values); }
    void ctlScale(const QString &path, const QVariantList &values) { record("ctlScale", path, values); }
    // Handlers also record the rest of the path below their node, between the path and the values.
    void handleControl(const QString &path, const QString &rest, const QVariantList &values)
    {
        calls << QStringList{"handleControl", path, rest, joined(values)}.join(QLatin1Char(' '));
    }

private:
    void record(const char *slot, const QString &path, const QVariantList &values)
    {
        calls << QStringList{QLatin1String(slot), path, joined(values)}.join(QLatin1Char(' '));
    }
};

// Every listener appends to one shared list, so that list shows the order of calls across
// listeners. onCall runs after recording, letting a test change registrations mid-delivery.
class Listener : public InterfaceControlListener
{
public:
    Listener(const QString &name, QStringList &calls)
        : mName(name)
        , mCalls(calls)
    {
    }
    void controlOutput(const QString &path, const QVariantList &values) override
    {
        mCalls << QStringList{mName, path, joined(values)}.join(QLatin1Char(' '));
        if (onCall)
            onCall();
    }
    std::function<void()> onCall;

private:
    QString mName;
    // Held by reference, so the list must outlive the listener.
    QStringList &mCalls;
};

// The control-path tree: registration, delivery by path, removal, output.
class TestControlManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void delivery_data();
    void delivery();
    void registrationReturnsTheNode();
    void registeringAgainReplaces();
    void oneValueIsWrappedInAList();
    void missingMethodOnlyWarns();
    void destroyedTargetIsSkipped();
    void removal_data();
    void removal();
    void outputReachesListenersInOrder();

private:
    // The registrations the program's panels make, in their order.
    void registerProgramPaths();

    ControlManager *mManager = nullptr;
    Receiver *mReceiver = nullptr;
};

void TestControlManager::init()
{
    mManager = new ControlManager();
    mReceiver = new Receiver();
    registerProgramPaths();
}

void TestControlManager::cleanup()
{
    delete mManager;
    delete mReceiver;
}

void TestControlManager::registerProgramPaths()
{
    // Brightness is registered before "/colour", so "/colour" first exists as an intermediate node
    // and gets its input later; one delivery row depends on this order.
    mManager->registerInput("/colour/brightness", mReceiver, "ctlBrightness");
    mManager->registerInput("/colour", mReceiver, "ctlColour");
    mManager->registerHandler("/layers", mReceiver, "handleControl");
    mManager->registerInput("/cursor/x", mReceiver, "oscCursorX");
    mManager->registerInput("/cursor/y", mReceiver, "oscCursorY");
    mManager->registerInput("/mapping/scale", mReceiver, "ctlScale");
}

void TestControlManager::delivery_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("input") << "/colour/brightness" << QStringList{"ctlBrightness /colour/brightness 0.5"};
    // Empty segments are skipped when finding the node, yet the slot receives the path exactly as
    // given.
    QTest::newRow("empty segments dropped, path passed as given")
        << "colour//brightness/" << QStringList{"ctlBrightness colour//brightness/ 0.5"};
    QTest::newRow("node made first as intermediate, input later") << "/colour" << QStringList{"ctlColour /colour 0.5"};
    // "/x" has no first-level node yet reaches "/cursor/x", so a segment is searched for deeper in
    // the tree.
    QTest::newRow("segment found deeper down") << "/x" << QStringList{"oscCursorX /x 0.5"};
    QTest::newRow("deeper down below a registered node")
        << "/brightness" << QStringList{"ctlBrightness /brightness 0.5"};
    QTest::newRow("handler gets the rest")
        << "/layers/Back/opacity" << QStringList{"handleControl /layers/Back/opacity Back/opacity 0.5"};
    // "x" exists deeper as "/cursor/x", but the handler at "/layers" takes it, so the search stays
    // below that node.
    QTest::newRow("handler searches only below its node")
        << "/layers/x" << QStringList{"handleControl /layers/x x 0.5"};
    // A handler's own node, with nothing after it, delivers nothing.
    QTest::newRow("handler node itself") << "/layers" << QStringList();
    QTest::newRow("unknown below a node without handler") << "/cursor/b1" << QStringList();
    QTest::newRow("unknown below an input node") << "/colour/hue" << QStringList();
    // A path going past an input node is not delivered to that input.
    QTest::newRow("past an input node") << "/mapping/scale/extra" << QStringList();
    QTest::newRow("intermediate node without input") << "/mapping" << QStringList();
    QTest::newRow("unknown first segment") << "/unknown/x" << QStringList();
    QTest::newRow("case matters") << "/Colour" << QStringList();
    QTest::newRow("root") << "/" << QStringList();
    QTest::newRow("empty") << "" << QStringList();
}

void TestControlManager::delivery()
{
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    // Every row sends 0.5 and expects exactly one call or none.
    mManager->input(path, QVariantList{0.5});
    QCOMPARE(mReceiver->calls, expected);
}

void TestControlManager::registrationReturnsTheNode()
{
    // "/a//b/" makes nodes a and b and returns b.
    InterfaceControl *node = mManager->registerInput("/a//b/", mReceiver, "ctlScale");
    QVERIFY(node);
    QCOMPARE(node->name(), QString("b"));
    QCOMPARE(mManager->findPath("/a/b"), node);
    QCOMPARE(mManager->findPath("/a")->childNames(), QStringList{"b"});
    QCOMPARE(mManager->findPath("/mapping")->childNames(), QStringList{"scale"});
    // Paths with no segments register nothing and return null.
    QCOMPARE(mManager->registerInput("/", mReceiver, "ctlScale"), nullptr);
    QCOMPARE(mManager->registerHandler("", mReceiver, "handleControl"), nullptr);
    QCOMPARE(mManager->findPath("/nowhere"), nullptr);
}

void TestControlManager::registeringAgainReplaces()
{
    Receiver other;
    InterfaceControl *node = mManager->findPath("/cursor/x");
    // "/x" finds the node "/cursor/x" and takes it over.
    QCOMPARE(mManager->registerInput("/x", &other, "oscCursorY"), node);
    // After the takeover the old receiver hears nothing, and the new slot gets the path as sent.
    mManager->input("/cursor/x", QVariantList{1});
    QCOMPARE(mReceiver->calls, QStringList());
    QCOMPARE(other.calls, QStringList{"oscCursorY /cursor/x 1"});

    // A handler added to an input node takes deeper paths, here with the rest "more/deep".
    node->setHandler(&other, "handleControl");
    mManager->input("/cursor/x/more/deep", QVariantList{2});
    QCOMPARE(other.calls.last(), QString("handleControl /cursor/x/more/deep more/deep 2"));
}

void TestControlManager::oneValueIsWrappedInAList()
{
    // A lone QVariant arrives as a one-element list, both through the manager and when a node's
    // input is called directly.
    mManager->input("/colour", QVariant(7));
    mManager->findPath("/cursor/y")->input("/cursor/y", QVariant("up"));
    QCOMPARE(mReceiver->calls, QStringList({"ctlColour /colour 7", "oscCursorY /cursor/y up"}));
}

void TestControlManager::missingMethodOnlyWarns()
{
    // Registering an unknown slot is accepted; only delivery warns.
    mManager->registerInput("/odd", mReceiver, "noSuchSlot");
    // ignoreMessage must come before the input call whose warning it expects.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such method Receiver::noSuchSlot"));
    mManager->input("/odd", QVariantList{1});
    QCOMPARE(mReceiver->calls, QStringList());
}

void TestControlManager::destroyedTargetIsSkipped()
{
    Receiver *panel = new Receiver();
    mManager->registerInput("/panel/value", panel, "ctlScale");
    mManager->registerHandler("/panel", panel, "handleControl");
    // Both an input and a handler now point at a deleted object.
    delete panel;
    // Neither path calls anything or stops later deliveries.
    mManager->input("/panel/value", QVariantList{1});
    mManager->input("/panel/other", QVariantList{1});
    // The rest of the tree still works.
    mManager->input("/colour", QVariantList{1});
    QCOMPARE(mReceiver->calls, QStringList{"ctlColour /colour 1"});
}

void TestControlManager::removal_data()
{
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("gone");
    QTest::newRow("leaf keeps its registered parent")
        << QStringList{"/colour/brightness"} << QStringList{"/colour"} << QStringList{"/colour/brightness"};
    QTest::newRow("leaf keeps a parent with other children")
        << QStringList{"/cursor/x"} << QStringList{"/cursor", "/cursor/y"} << QStringList{"/cursor/x"};
    // "/cursor" has no input of its own, so removing both its children removes it too.
    QTest::newRow("last leaf prunes the empty parent")
        << QStringList{"/cursor/x", "/cursor/y"} << QStringList{"/colour"} << QStringList{"/cursor"};
    // "/colour" keeps its node for the child below it; only its input goes.
    QTest::newRow("node with children stays, without its input")
        << QStringList{"/colour"} << QStringList{"/colour", "/colour/brightness"} << QStringList();
    // Once "/colour" has no input, removing its last child removes "/colour" as well.
    QTest::newRow("then its last child takes it along")
        << QStringList{"/colour", "/colour/brightness"} << QStringList{"/layers"} << QStringList{"/colour"};
    QTest::newRow("path not fully registered")
        << QStringList{"/cursor/z"} << QStringList{"/cursor/x", "/cursor/y"} << QStringList();
    // Removing the root removes nothing.
    QTest::newRow("root") << QStringList{"/"} << QStringList{"/colour", "/cursor", "/layers", "/mapping/scale"}
                          << QStringList();
}

void TestControlManager::removal()
{
    QFETCH(QStringList, removed);
    QFETCH(QStringList, present);
    QFETCH(QStringList, gone);
    // Paths are removed in the listed order, which the row removing "/colour" and then its child
    // relies on.
    for (const QString &path : removed)
        mManager->removeControl(path);
    for (const QString &path : present)
        QVERIFY2(mManager->findPath(path), qPrintable(path));
    for (const QString &path : gone)
        QVERIFY2(!mManager->findPath(path), qPrintable(path));

    // Whatever stays registered still delivers; a removed path delivers nothing.
    mManager->input("/colour", QVariantList{1});
    mManager->input("/colour/brightness", QVariantList{2});
    QStringList expected;
    // The expected calls are built from what was removed, so every row checks delivery on both
    // "/colour" paths.
    if (!removed.contains("/colour"))
        expected << "ctlColour /colour 1";
    if (!removed.contains("/colour/brightness"))
        expected << "ctlBrightness /colour/brightness 2";
    QCOMPARE(mReceiver->calls, expected);
}

void TestControlManager::outputReachesListenersInOrder()
{
    QStringList calls;
    Listener first("first", calls);
    Listener second("second", calls);
    Listener late("late", calls);
    mManager->addListener(&first);
    mManager->addListener(&second);
    // "first" is added twice and is called twice, once per addition.
    mManager->addListener(&first);
    // A listener added during a call hears only later values.
    second.onCall = [&]() {
        mManager->addListener(&late);
        second.onCall = nullptr;
    };
    mManager->controlOutput("/out", QVariantList{1, "a"});
    // "late", added during this output, is not called for it.
    QCOMPARE(calls, QStringList({"first /out 1,a", "second /out 1,a", "first /out 1,a"}));
    calls.clear();
    mManager->controlOutput("/out", QVariantList{2});
    // On the next output "late" comes last, after the three earlier entries.
    QCOMPARE(calls, QStringList({"first /out 2", "second /out 2", "first /out 2", "late /out 2"}));
}

QUENWICK_TEST_MAIN(TestControlManager)
#include "tst_controlmanager.moc"
