/*
 * Tests a library tile's mouse handling and its place in the app's texture registry. A left press
 * and release close together selects the tile, moving past the start-drag distance starts a drag,
 * and hover or a right click does neither. A tile built with a false flag passes every mouse event
 * on and is never registered. Its uuid stays in step with App::findTexture through renaming,
 * deletion and shared uuids. hasTexture follows strong owners of the texture, and the frame shows
 * whether the tile is selected. TestTile makes its texture on demand and counts drags; send
 * delivers mouse events straight to the tile.
 */
#include "media/testtexture.h"
#include "panels/library/thumbnail.h"
#include "testenvironment.h"

#include "app/app.h"

#include <QMouseEvent>
#include <QSignalSpy>

namespace {

// A tile whose texture is made on demand and held only by whoever asks; its
// drags are counted instead of run.
class TestTile : public Thumbnail
{
public:
    using Thumbnail::Thumbnail;

    bool isTexture() const override { return true; }
    // Only a weak pointer is kept, so the tile never holds its texture alive: a new 4x4
    // TestTexture is made only when no strong owner remains, which hasTextureFollowsStrongOwners
    // relies on.
    QSharedPointer<Texture> texture() override
    {
        QSharedPointer<Texture> texture = mWeakTexture.toStrongRef();
        if (!texture) {
            texture.reset(new TestTexture(QImage(4, 4, QImage::Format_RGBA8888)));
            mWeakTexture = texture;
        }
        return texture;
    }

    int drags = 0;

protected:
    // Counts the drag in place of starting one, so clickAndDrag can check how many drags began.
    void runDrag(QDrag *) override { ++drags; }
};

// Counts the mouse events that reach a widget.
class MouseCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseMove)
            ++events;
        // Returning false lets every event go on to its target; the filter only counts.
        return false;
    }
    int events = 0;
};

// sendEvent is synchronous, so the tile has handled the event when send returns.
void send(QWidget *widget, QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestThumbnail : public QObject
{
    Q_OBJECT

private slots:
    // Set before each test so the distances in clickAndDrag_data are measured against a known 10
    // px, whatever the platform default.
    void init() { QApplication::setStartDragDistance(10); }
    void clickAndDrag_data();
    void clickAndDrag();
    void hoverStartsNothing();
    void unregisteredTileIgnoresMouse();
    void setUuidKeepsRegistryInStep();
    void deletedTileLeavesRegistry();
    void repeatedUuidStaysFoundWhileATileHoldsIt_data();
    void repeatedUuidStaysFoundWhileATileHoldsIt();
    void hasTextureFollowsStrongOwners();
    void looks();
};

void TestThumbnail::clickAndDrag_data()
{
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<int>("selections");
    QTest::addColumn<int>("drags");
    // The press is always at (10, 10), and row names count Manhattan distance from it: (12, 11) is
    // 2 + 1 = 3 px and selects; (15, 15) is 5 + 5 = 10 px and does nothing; a move to (22, 10) is
    // 12 px and drags; a move to (19, 10) is 9 px, below 10, so no drag starts and the release
    // back at the press selects. A null move means no move event is sent.
    QTest::newRow("release 3 px away selects") << QPoint() << QPoint(12, 11) << 1 << 0;
    QTest::newRow("release 10 px away does nothing") << QPoint() << QPoint(15, 15) << 0 << 0;
    QTest::newRow("12 px drag starts a drag") << QPoint(22, 10) << QPoint(22, 10) << 0 << 1;
    QTest::newRow("9 px move then a near release") << QPoint(19, 10) << QPoint(10, 10) << 1 << 0;
}

void TestThumbnail::clickAndDrag()
{
    QFETCH(QPoint, move);
    QFETCH(QPoint, release);
    QWidget container;
    // The true flag gives a registered tile with a fresh, non-null uuid, as
    // deletedTileLeavesRegistry checks.
    TestTile tile(true, &container);
    QSignalSpy selected(&tile, &Thumbnail::selected);
    send(&tile, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    if (!move.isNull())
        send(&tile, QEvent::MouseMove, move, Qt::NoButton, Qt::LeftButton);
    send(&tile, QEvent::MouseButtonRelease, release, Qt::LeftButton, Qt::NoButton);
    QTEST(int(selected.count()), "selections");
    QTEST(tile.drags, "drags");
    if (!selected.isEmpty())
        QCOMPARE(selected.first().first().value<Thumbnail *>(), &tile);
    // A sunken panel frame is expected exactly when selected was emitted, so a click must both
    // signal and mark the tile.
    const bool framed = selected.count() > 0;
    QCOMPARE(tile.frameShape() == QFrame::Panel && tile.frameShadow() == QFrame::Sunken, framed);
}

void TestThumbnail::hoverStartsNothing()
{
    QWidget container;
    TestTile tile(true, &container);
    QSignalSpy selected(&tile, &Thumbnail::selected);
    // A move with no button held is plain hover; the right click that follows must neither select
    // nor drag.
    send(&tile, QEvent::MouseMove, QPoint(40, 40), Qt::NoButton, Qt::NoButton);
    send(&tile, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
    send(&tile, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::RightButton, Qt::NoButton);
    QCOMPARE(tile.drags, 0);
    QCOMPARE(selected.count(), 0);
}

void TestThumbnail::unregisteredTileIgnoresMouse()
{
    QWidget container;
    MouseCounter counter;
    // The filter sits on the container, not the tile: a count of 3 shows that all three events
    // were left unaccepted and went on to the parent.
    container.installEventFilter(&counter);
    const QUuid uuid = QUuid::createUuid();
    TestTile tile(uuid, QUuid(), false, &container);
    QSignalSpy selected(&tile, &Thumbnail::selected);
    send(&tile, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    send(&tile, QEvent::MouseMove, QPoint(30, 10), Qt::NoButton, Qt::LeftButton);
    send(&tile, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(counter.events, 3);
    QCOMPARE(selected.count(), 0);
    QCOMPARE(tile.drags, 0);
    QCOMPARE(App::instance()->findTexture(uuid), nullptr);
}

void TestThumbnail::setUuidKeepsRegistryInStep()
{
    App *app = App::instance();
    QWidget container;
    const QUuid first = QUuid::createUuid();
    TestTile tile(first, QUuid(), true, &container);
    QCOMPARE(tile.objectName(), first.toString());
    QCOMPARE(app->findTexture(first), &tile);

    // Setting the uuid a tile already has must keep its entry.
    tile.setUuid(first);
    QCOMPARE(app->findTexture(first), &tile);

    const QUuid second = QUuid::createUuid();
    tile.setUuid(second);
    QCOMPARE(tile.uuid(), second);
    QCOMPARE(tile.objectName(), second.toString());
    QCOMPARE(app->findTexture(first), nullptr);
    QCOMPARE(app->findTexture(second), &tile);
}

void TestThumbnail::deletedTileLeavesRegistry()
{
    QWidget container;
    auto *tile = new TestTile(true, &container);
    const QUuid uuid = tile->uuid();
    QVERIFY(!uuid.isNull());
    QCOMPARE(App::instance()->findTexture(uuid), tile);
    delete tile;
    QCOMPARE(App::instance()->findTexture(uuid), nullptr);
}

void TestThumbnail::repeatedUuidStaysFoundWhileATileHoldsIt_data()
{
    QTest::addColumn<bool>("deleteLater");
    QTest::newRow("the later tile goes") << true;
    QTest::newRow("the earlier tile goes") << false;
}

// A library file may carry one uuid twice: two live tiles share it.
void TestThumbnail::repeatedUuidStaysFoundWhileATileHoldsIt()
{
    QFETCH(bool, deleteLater);
    QWidget container;
    const QUuid uuid = QUuid::createUuid();
    auto *earlier = new TestTile(uuid, QUuid(), true, &container);
    auto *later = new TestTile(uuid, QUuid(), true, &container);
    // For a shared uuid the registry answers with the tile made last; whichever of the two is
    // deleted, the other must still be found.
    QCOMPARE(App::instance()->findTexture(uuid), later);
    TestTile *kept = deleteLater ? earlier : later;
    delete (deleteLater ? later : earlier);
    QCOMPARE(App::instance()->findTexture(uuid), kept);
    // The kept tile still gives its texture to a picture that names the uuid.
    QVERIFY(App::instance()->findTexture(uuid)->texture());
    delete kept;
    QCOMPARE(App::instance()->findTexture(uuid), nullptr);
}

void TestThumbnail::hasTextureFollowsStrongOwners()
{
    QWidget container;
    TestTile tile(true, &container);
    // No strong owner has asked yet, so no texture exists.
    QVERIFY(!tile.hasTexture());
    QSharedPointer<Texture> brush = tile.texture();
    QSharedPointer<Texture> other = brush;
    QVERIFY(tile.hasTexture());
    // With two strong references, hasTexture stays true until the last one is dropped.
    brush.reset();
    QVERIFY(tile.hasTexture());
    other.reset();
    QVERIFY(!tile.hasTexture());
}

void TestThumbnail::looks()
{
    QWidget container;
    TestTile tile(true, &container);
    QCOMPARE(tile.frameShape(), QFrame::NoFrame);
    tile.select();
    QCOMPARE(tile.frameShape(), QFrame::Panel);
    QCOMPARE(tile.frameShadow(), QFrame::Sunken);
    tile.deselect();
    QCOMPARE(tile.frameShape(), QFrame::NoFrame);
    QCOMPARE(tile.frameShadow(), QFrame::Plain);
}

QUENWICK_TEST_MAIN(TestThumbnail)
#include "tst_thumbnail.moc"
