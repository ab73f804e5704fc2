/*
 * Checks the event manager that the application hands out. It owns four signal hubs, for picture,
 * layer, tool and frame events, and each hub is a separate parentless QObject that is destroyed
 * along with the manager. A data-driven test compares each hub's own signals, by normalized
 * signature and declaration order, against a table. Another test connects this class's public
 * slots through string-based SIGNAL/SLOT connections and records what each slot receives in mSeen.
 * The last test asks the App singleton for its events interface twice and expects the same pointer
 * both times.
 */
#include "app/app.h"
#include "app/events/eventframe.h"
#include "app/events/eventlayer.h"
#include "app/events/eventmanager.h"
#include "app/events/eventpicture.h"
#include "app/events/eventtool.h"
#include "testenvironment.h"

// The four signal hubs that parts and plug-ins connect to by signature.
class TestEventManager : public QObject
{
    Q_OBJECT

public slots:
    void onLayers(QSharedPointer<InterfaceLayer> old, QSharedPointer<InterfaceLayer> current)
    {
        // Each pointer's null state is written as 1 or 0, so two null pointers give "1 1".
        mSeen << QStringLiteral("%1 %2").arg(old.isNull()).arg(current.isNull());
    }
    void onTool(QSharedPointer<InterfaceLayer>, QSharedPointer<InterfaceTool>) { mSeen << "tool"; }
    void onFrame(qint64 time) { mSeen << QString::number(time); }
    void onPicture() { mSeen << "picture"; }

private slots:
    void hubsAreOwnedAndParentless();
    void signalsHaveTheirSignatures_data();
    void signalsHaveTheirSignatures();
    void listenersConnectByName();
    void applicationHandsOutItsHubs();

private:
    QStringList mSeen;
};

void TestEventManager::hubsAreOwnedAndParentless()
{
    // QPointer becomes null when its QObject is deleted, which is how the loop after the scope
    // sees that the manager destroyed its hubs; raw pointers would be left dangling instead.
    QPointer<QObject> hubs[4];
    {
        EventManager manager;
        InterfaceEvents *events = &manager;
        hubs[0] = events->picture();
        hubs[1] = events->layer();
        hubs[2] = events->tool();
        hubs[3] = events->frame();
        // A set of the four pointers has size 4 only if no two hubs are the same object.
        QCOMPARE(QSet<QObject *>({hubs[0], hubs[1], hubs[2], hubs[3]}).size(), 4);
        for (const QPointer<QObject> &hub : hubs) {
            QVERIFY(hub);
            QCOMPARE(hub->parent(), nullptr);
        }
        // qobject_cast to an interface type only succeeds when the class declares it through Qt's
        // interface macros, and it must give the same address as the implicit upcast.
        QCOMPARE(qobject_cast<InterfaceEvents *>(static_cast<QObject *>(&manager)), events);
    }
    for (const QPointer<QObject> &hub : hubs)
        QVERIFY(!hub);
}

void TestEventManager::signalsHaveTheirSignatures_data()
{
    QTest::addColumn<int>("hub");
    QTest::addColumn<QStringList>("signatures");
    // The hub column indexes the array built in signalsHaveTheirSignatures: 0 picture, 1 layer, 2
    // tool, 3 frame.
    QTest::newRow("layer") << 1
                           << QStringList{"layerAdded(QSharedPointer<InterfaceLayer>)",
                                          "layerRemoved(QSharedPointer<InterfaceLayer>)",
                                          "layerChanged(QSharedPointer<InterfaceLayer>,QSharedPointer<InterfaceLayer>)",
                                          "layerSelected(QSharedPointer<InterfaceLayer>)", "layerAboutToChange()"};
    QTest::newRow("tool") << 2
                          << QStringList{"toolAdded(QSharedPointer<InterfaceLayer>,QSharedPointer<InterfaceTool>)",
                                         "toolRemoved(QSharedPointer<InterfaceLayer>,QSharedPointer<InterfaceTool>)"};
    QTest::newRow("frame") << 3 << QStringList{"frameBegin(qint64)"};
    QTest::newRow("picture") << 0 << QStringList{"newPicture()"};
}

void TestEventManager::signalsHaveTheirSignatures()
{
    QFETCH(int, hub);
    QFETCH(QStringList, signatures);
    EventManager manager;
    const QObject *hubs[] = {manager.picture(), manager.layer(), manager.tool(), manager.frame()};
    const QMetaObject *meta = hubs[hub]->metaObject();
    // Exactly these signals, in this order.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), signatures.size());
    for (int i = 0; i < signatures.size(); ++i) {
        // Normalizing gives the form moc stores, for example without spaces after commas, so the
        // table entries are matched whatever their spacing.
        const QByteArray signature = QMetaObject::normalizedSignature(qPrintable(signatures.at(i)));
        QCOMPARE(meta->indexOfSignal(signature.constData()), meta->methodOffset() + i);
    }
}

void TestEventManager::listenersConnectByName()
{
    EventManager manager;
    mSeen.clear();
    QVERIFY(connect(manager.layer(),
                    SIGNAL(layerChanged(QSharedPointer<InterfaceLayer>, QSharedPointer<InterfaceLayer>)), this,
                    SLOT(onLayers(QSharedPointer<InterfaceLayer>, QSharedPointer<InterfaceLayer>))));
    QVERIFY(connect(manager.tool(), SIGNAL(toolAdded(QSharedPointer<InterfaceLayer>, QSharedPointer<InterfaceTool>)),
                    this, SLOT(onTool(QSharedPointer<InterfaceLayer>, QSharedPointer<InterfaceTool>))));
    QVERIFY(connect(manager.frame(), SIGNAL(frameBegin(qint64)), this, SLOT(onFrame(qint64))));
    QVERIFY(connect(manager.picture(), SIGNAL(newPicture()), this, SLOT(onPicture())));

    emit manager.layer()->layerChanged(QSharedPointer<InterfaceLayer>(), QSharedPointer<InterfaceLayer>());
    emit manager.tool()->toolAdded(QSharedPointer<InterfaceLayer>(), QSharedPointer<InterfaceTool>());
    // 6000000000 is beyond 32 bits, so the recorded text shows the qint64 crossed the by-name
    // connection intact.
    emit manager.frame()->frameBegin(Q_INT64_C(6000000000));
    emit manager.picture()->newPicture();
    // Direct delivery: every listener has run before the emitter goes on.
    QCOMPARE(mSeen, QStringList({"1 1", "tool", "6000000000", "picture"}));
}

void TestEventManager::applicationHandsOutItsHubs()
{
    InterfaceEvents *events = App::instance()->events();
    QVERIFY(events);
    QVERIFY(events->layer() && events->tool() && events->frame() && events->picture());
    // A second call returning the same pointer shows the application keeps one events object.
    QCOMPARE(App::instance()->events(), events);
}

QUENWICK_TEST_MAIN(TestEventManager)
#include "tst_eventmanager.moc"
