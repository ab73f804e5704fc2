/*
 * Tests Brush, whose copies share one reference-counted record until detach gives one its own. Its
 * setters write that shared record and stamp its update time, and its texture setters keep each
 * TestTexture's use count in step, with texture 1 counted twice while the main window is editing.
 * The rest checks what a brush derives from its record and textures: whether it animates, its
 * latest update time, the control path that sets colour 1's alpha, and how mapTexCoord turns a
 * position into texture coordinates for each mapping mode. makeTexture builds every texture, with
 * a separate storage size where a padded image is needed.
 */
#include "app/app.h"
#include "media/testtexture.h"
#include "picture/tools/brush/brush.h"
#include "picture/tools/inputpoint.h"
#include "testenvironment.h"
#include "ui/mainwindow.h"

#include <QDateTime>
#include <QOpenGLContext>

namespace {

// The image is uninitialised ARGB32 of the given size; these tests use only its sizes and use
// counts, never its pixels.
QSharedPointer<TestTexture> makeTexture(const QSize &image = QSize(4, 4), const QSize &storage = QSize())
{
    return QSharedPointer<TestTexture>::create(QImage(image, QImage::Format_ARGB32), storage);
}

} // namespace

// Brush data, sharing, texture use counts, queries and texture coordinates.
class TestBrush : public QObject
{
    Q_OBJECT

private slots:
    void newBrushHasDefaults();
    void copiesShareOneRecord();
    void settersWriteTheSharedRecordAndStamp();
    void detachUnsharedKeepsTheRecord();
    void detachSharedCopiesEveryField();
    void setBrushDataSharesAndDropsTheOldRecord();
    void textureUsesMoveOnceEachWay();
    void textureOneCountsTwiceWhileEditing();
    void retainAndReleaseTextures();
    void droppingTheLastBrushKeepsUseCounts();
    void isAnimated_data();
    void isAnimated();
    void lastUpdate();
    void updateControl_data();
    void updateControl();
    void mapTexCoord_data();
    void mapTexCoord();
    void bindWithoutContextIsHarmless();
    void mapTexCoordWithoutTextureGivesTheCoordinate();
    void mapTexCoordFromTheShapeAndSample_data();
    void mapTexCoordFromTheShapeAndSample();
};

void TestBrush::newBrushHasDefaults()
{
    // before and after bracket the construction, so the update stamp must be taken while the brush
    // is made.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const Brush brush;
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(brush.colour1(), QColor(Qt::white));
    QCOMPARE(brush.colour2(), QColor(Qt::white));
    QVERIFY(brush.texture0().isNull());
    QVERIFY(brush.texture1().isNull());
    QCOMPARE(brush.texMapMode0(), TexMapMode::Stretch);
    QCOMPARE(brush.texMapMode1(), TexMapMode::Stretch);
    QVERIFY(brush.texMat0().isIdentity());
    QVERIFY(brush.texMat1().isIdentity());
    QCOMPARE(brush.blendEnabled(), true);
    QCOMPARE(brush.blendEquationRGB(), GLenum(32774));
    QCOMPARE(brush.blendEquationAlpha(), GLenum(32774));
    QCOMPARE(brush.blendSrcRGB(), GLenum(770));
    QCOMPARE(brush.blendSrcAlpha(), GLenum(770));
    QCOMPARE(brush.blendDstRGB(), GLenum(771));
    QCOMPARE(brush.blendDstAlpha(), GLenum(771));
    QCOMPARE(brush.logicOp(), GLenum(5379));
    QCOMPARE(brush.speedX(), 0.0);
    QCOMPARE(brush.periodX(), 1.0);
    QCOMPARE(brush.timeStart(), qint64(0));
    QVERIFY(brush.timeUpdate() >= before && brush.timeUpdate() <= after);
    // All three origins start at the centre of the unit square.
    QCOMPARE(brush.originTool(), QPointF(0.5, 0.5));
    QCOMPARE(brush.originTexture(), QPointF(0.5, 0.5));
    QCOMPARE(brush.originInput(), QPointF(0.5, 0.5));
    QCOMPARE(brush.wrapX(), GLenum(10497));
    QCOMPARE(brush.wrapY(), GLenum(10497));
    // A new brush is the only holder of its record.
    QCOMPARE(brush.data()->ref.loadRelaxed(), 1);
}

void TestBrush::copiesShareOneRecord()
{
    Brush a;
    {
        // The copy shares the record instead of copying it, so the count goes to 2.
        Brush b(a);
        QCOMPARE(b.data(), a.data());
        QCOMPARE(a.data()->ref.loadRelaxed(), 2);
        // Setting through b changes what a reads, since neither detaches, and both read the same
        // stamp.
        b.setColor1(Qt::red);
        QCOMPARE(a.colour1(), QColor(Qt::red));
        QCOMPARE(a.timeUpdate(), b.timeUpdate());
    }
    // Destroying b gives the count back, leaving a as the only holder.
    QCOMPARE(a.data()->ref.loadRelaxed(), 1);
}

void TestBrush::settersWriteTheSharedRecordAndStamp()
{
    Brush brush;
    Brush sharer(brush);
    // Each setter writes the field and stamps the update time.
    auto stamps = [&brush](const std::function<void()> &set) {
        // Zero first, so any stamp the setter makes reads as non-zero.
        brush.updateDataTime(0);
        set();
        return brush.timeUpdate() != 0;
    };
    QMatrix4x4 matrix;
    matrix.translate(0.25f, 0.5f);
    QVERIFY(stamps([&] { brush.setColor1(Qt::red); }));
    QVERIFY(stamps([&] { brush.setColor2(Qt::green); }));
    QVERIFY(stamps([&] { brush.setTexMapMode0(TexMapMode::Vertex); }));
    QVERIFY(stamps([&] { brush.setTexMapMode1(TexMapMode::Fill); }));
    QVERIFY(stamps([&] { brush.setTexMat0(matrix); }));
    QVERIFY(stamps([&] { brush.setTexMat1(matrix.inverted()); }));
    QVERIFY(stamps([&] { brush.setBlendingEnabled(false); }));
    // The combined setter is followed by an RGB-only one; the expectations below read RGB from the
    // second and alpha from the first, GL_MAX.
    QVERIFY(stamps([&] { brush.setBlendingEquation(GL_MAX); }));
    QVERIFY(stamps([&] { brush.setBlendingEquationRGB(GL_FUNC_SUBTRACT); }));
    // The same pattern for the factors: each combined setter is followed by a one-part setter, and
    // the part it leaves comes from the combined call.
    QVERIFY(stamps([&] { brush.setBlendingFuncSrc(GL_ONE); }));
    QVERIFY(stamps([&] { brush.setBlendingFuncSrcAlpha(GL_ZERO); }));
    QVERIFY(stamps([&] { brush.setBlendingFuncDst(GL_DST_COLOR); }));
    QVERIFY(stamps([&] { brush.setBlendingFuncDstRGB(GL_SRC_COLOR); }));
    QVERIFY(stamps([&] { brush.setBlendingLogicOp(GL_XOR); }));
    QVERIFY(stamps([&] { brush.setSpeedX(0.25); }));
    QVERIFY(stamps([&] { brush.setPeriodX(3.0); }));
    QVERIFY(stamps([&] { brush.setStartTime(4000); }));
    QVERIFY(stamps([&] { brush.setOriginTool(QPointF(0.1, 0.2)); }));
    QVERIFY(stamps([&] { brush.setOriginTexture(QPointF(0.3, 0.4)); }));
    QVERIFY(stamps([&] { brush.setOriginInput(QPointF(0.5, 0.6)); }));
    QVERIFY(stamps([&] { brush.setWrapX(GL_CLAMP); }));
    QVERIFY(stamps([&] { brush.setWrapY(GL_MIRRORED_REPEAT); }));

    // Read through the other brush: nothing detached on the way.
    QCOMPARE(sharer.data(), brush.data());
    QCOMPARE(sharer.colour1(), QColor(Qt::red));
    QCOMPARE(sharer.colour2(), QColor(Qt::green));
    QCOMPARE(sharer.texMapMode0(), TexMapMode::Vertex);
    QCOMPARE(sharer.texMapMode1(), TexMapMode::Fill);
    QCOMPARE(sharer.texMat0(), matrix);
    QCOMPARE(sharer.texMat1(), matrix.inverted());
    QCOMPARE(sharer.blendEnabled(), false);
    QCOMPARE(sharer.blendEquationRGB(), GLenum(GL_FUNC_SUBTRACT));
    QCOMPARE(sharer.blendEquationAlpha(), GLenum(GL_MAX));
    QCOMPARE(sharer.blendSrcRGB(), GLenum(GL_ONE));
    QCOMPARE(sharer.blendSrcAlpha(), GLenum(GL_ZERO));
    QCOMPARE(sharer.blendDstRGB(), GLenum(GL_SRC_COLOR));
    QCOMPARE(sharer.blendDstAlpha(), GLenum(GL_DST_COLOR));
    QCOMPARE(sharer.logicOp(), GLenum(GL_XOR));
    QCOMPARE(sharer.speedX(), 0.25);
    QCOMPARE(sharer.periodX(), 3.0);
    QCOMPARE(sharer.timeStart(), qint64(4000));
    QCOMPARE(sharer.originTool(), QPointF(0.1, 0.2));
    QCOMPARE(sharer.originTexture(), QPointF(0.3, 0.4));
    QCOMPARE(sharer.originInput(), QPointF(0.5, 0.6));
    QCOMPARE(sharer.wrapX(), GLenum(GL_CLAMP));
    QCOMPARE(sharer.wrapY(), GLenum(GL_MIRRORED_REPEAT));

    // The remaining one-part setters, each read straight back through the sharer.
    brush.setBlendingEquationAlpha(GL_MIN);
    QCOMPARE(sharer.blendEquationAlpha(), GLenum(GL_MIN));
    brush.setBlendingFuncSrcRGB(GL_SRC_ALPHA_SATURATE);
    QCOMPARE(sharer.blendSrcRGB(), GLenum(GL_SRC_ALPHA_SATURATE));
    brush.setBlendingFuncDstAlpha(GL_ONE);
    QCOMPARE(sharer.blendDstAlpha(), GLenum(GL_ONE));

    // The time slots set only the time.
    brush.updateDataTime(1234);
    QCOMPARE(sharer.timeUpdate(), qint64(1234));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Without an argument the stamp is the current time.
    brush.updateDataTime();
    QVERIFY(sharer.timeUpdate() >= before);
}

void TestBrush::detachUnsharedKeepsTheRecord()
{
    Brush brush;
    brush.updateDataTime(1234);
    const BrushData *record = brush.data();
    // With one holder, detach keeps the same record and its stamp.
    brush.detach();
    QCOMPARE(brush.data(), record);
    QCOMPARE(brush.timeUpdate(), qint64(1234));
}

void TestBrush::detachSharedCopiesEveryField()
{
    QSharedPointer<TestTexture> image = makeTexture();
    QSharedPointer<TestTexture> texture = makeTexture();
    Brush original;
    original.setColor1(QColor(10, 20, 30, 40));
    original.setColor2(QColor(50, 60, 70, 80));
    original.setTexture0(image);
    original.setTexture1(texture);
    original.setTexMapMode0(TexMapMode::Time);
    original.setTexMapMode1(TexMapMode::Input);
    QMatrix4x4 matrix;
    matrix.rotate(30, 0, 0, 1);
    original.setTexMat0(matrix);
    original.setTexMat1(matrix.transposed());
    original.setBlendingEnabled(false);
    original.setBlendingEquationRGB(GL_MAX);
    original.setBlendingEquationAlpha(GL_MIN);
    original.setBlendingFuncSrcRGB(GL_ONE);
    original.setBlendingFuncSrcAlpha(GL_ZERO);
    original.setBlendingFuncDstRGB(GL_DST_ALPHA);
    original.setBlendingFuncDstAlpha(GL_SRC_COLOR);
    original.setBlendingLogicOp(GL_INVERT);
    original.setSpeedX(-0.5);
    original.setPeriodX(2.5);
    original.setStartTime(777);
    original.setOriginTool(QPointF(0.1, 0.2));
    original.setOriginTexture(QPointF(0.3, 0.4));
    original.setOriginInput(QPointF(0.5, 0.6));
    original.setWrapX(GL_CLAMP);
    original.setWrapY(GL_MIRRORED_REPEAT);
    // Stamped last and with a fixed time, so the original's stamp can be told apart from the one
    // detach makes.
    original.updateDataTime(1234);

    Brush copy(original);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Gives the copy its own record, leaves the original as the only holder of the old one, and
    // stamps only the copy with the current time.
    copy.detach();
    QVERIFY(copy.data() != original.data());
    QCOMPARE(original.data()->ref.loadRelaxed(), 1);
    QVERIFY(copy.timeUpdate() >= before);
    QCOMPARE(original.timeUpdate(), qint64(1234));
    // Copying the record does not add texture uses: each texture still counts 1.
    QCOMPARE(image->useCount(), 1);
    QCOMPARE(texture->useCount(), 1);

    QCOMPARE(copy.colour1(), original.colour1());
    QCOMPARE(copy.colour2(), original.colour2());
    QCOMPARE(copy.texture0(), original.texture0());
    QCOMPARE(copy.texture1(), original.texture1());
    QCOMPARE(copy.texMapMode0(), original.texMapMode0());
    QCOMPARE(copy.texMapMode1(), original.texMapMode1());
    QCOMPARE(copy.texMat0(), original.texMat0());
    QCOMPARE(copy.texMat1(), original.texMat1());
    QCOMPARE(copy.blendEnabled(), original.blendEnabled());
    QCOMPARE(copy.blendEquationRGB(), original.blendEquationRGB());
    QCOMPARE(copy.blendEquationAlpha(), original.blendEquationAlpha());
    QCOMPARE(copy.blendSrcRGB(), original.blendSrcRGB());
    QCOMPARE(copy.blendSrcAlpha(), original.blendSrcAlpha());
    QCOMPARE(copy.blendDstRGB(), original.blendDstRGB());
    QCOMPARE(copy.blendDstAlpha(), original.blendDstAlpha());
    QCOMPARE(copy.logicOp(), original.logicOp());
    QCOMPARE(copy.speedX(), original.speedX());
    QCOMPARE(copy.periodX(), original.periodX());
    QCOMPARE(copy.timeStart(), original.timeStart());
    QCOMPARE(copy.originTool(), original.originTool());
    QCOMPARE(copy.originTexture(), original.originTexture());
    QCOMPARE(copy.originInput(), original.originInput());
    QCOMPARE(copy.wrapX(), original.wrapX());
    QCOMPARE(copy.wrapY(), original.wrapY());

    // The detached copy no longer follows the original, nor the other way.
    original.setColor1(Qt::blue);
    copy.setSpeedX(2.0);
    QCOMPARE(copy.colour1(), QColor(10, 20, 30, 40));
    QCOMPARE(original.speedX(), -0.5);
}

void TestBrush::setBrushDataSharesAndDropsTheOldRecord()
{
    Brush main;
    Brush shape;
    shape.updateDataTime(1234);
    QSharedPointer<TestTexture> texture = makeTexture();
    main.setTexture1(texture);
    // The weak pointer shows when the last strong pointer goes, once the test's own is reset.
    QWeakPointer<TestTexture> watch = texture;
    texture.reset();

    // The main brush's old record was its last holder: it goes, and with it
    // the only strong pointer to the texture.
    main.setBrushData(shape);
    // main now holds shape's record, count 2, and reads shape's stamp 1234.
    QCOMPARE(main.data(), shape.data());
    QCOMPARE(shape.data()->ref.loadRelaxed(), 2);
    QVERIFY(watch.isNull());
    QCOMPARE(main.timeUpdate(), qint64(1234));

    // Setting the record it already holds, or its own, leaves the count at 2.
    main.setBrushData(shape);
    QCOMPARE(shape.data()->ref.loadRelaxed(), 2);
    main.setBrushData(main);
    QCOMPARE(shape.data()->ref.loadRelaxed(), 2);
}

void TestBrush::textureUsesMoveOnceEachWay()
{
    QSharedPointer<TestTexture> a = makeTexture();
    QSharedPointer<TestTexture> b = makeTexture();
    Brush brush;
    brush.setTexture0(a);
    QCOMPARE(a->useCount(), 1);
    // Setting the same texture again does not count a second use.
    brush.setTexture0(a);
    QCOMPARE(a->useCount(), 1);
    // Replacing moves the use: a drops to 0 and b rises to 1.
    brush.setTexture0(b);
    QCOMPARE(a->useCount(), 0);
    QCOMPARE(b->useCount(), 1);
    // a counts once again, now through texture 1.
    brush.setTexture1(a);
    QCOMPARE(a->useCount(), 1);
    brush.setTexture1(a);
    QCOMPARE(a->useCount(), 1);
    // Clearing both slots still stamps, and takes back every use.
    brush.updateDataTime(0);
    brush.setTexture0(QSharedPointer<Texture>());
    brush.setTexture1(QSharedPointer<Texture>());
    QVERIFY(brush.timeUpdate() != 0);
    QCOMPARE(a->useCount(), 0);
    QCOMPARE(b->useCount(), 0);
}

void TestBrush::textureOneCountsTwiceWhileEditing()
{
    QSharedPointer<TestTexture> a = makeTexture();
    QSharedPointer<TestTexture> b = makeTexture();
    // The window's editing state decides how texture 1 counts, so one must exist for this test.
    MainWindow window;
    Brush brush;
    window.setEditing(true);
    QVERIFY(window.editing());
    // While editing, texture 1 adds two uses, and setting it again adds none.
    brush.setTexture1(a);
    QCOMPARE(a->useCount(), 2);
    brush.setTexture1(a);
    QCOMPARE(a->useCount(), 2);
    // Replacing drops both of a's uses and gives b two.
    brush.setTexture1(b);
    QCOMPARE(a->useCount(), 0);
    QCOMPARE(b->useCount(), 2);
    // Texture 0 counts once either way.
    brush.setTexture0(a);
    // Texture 0 counts a once even while editing.
    QCOMPARE(a->useCount(), 1);
    window.setEditing(false);
    QVERIFY(!window.editing());
    // Clearing texture 1 after editing ended takes one of b's two uses, leaving 1.
    brush.setTexture1(QSharedPointer<Texture>());
    QCOMPARE(b->useCount(), 1);
}

void TestBrush::retainAndReleaseTextures()
{
    QSharedPointer<TestTexture> a = makeTexture();
    QSharedPointer<TestTexture> b = makeTexture();
    Brush empty;
    // With no textures, retain and release have nothing to count.
    empty.retainTextures();
    empty.releaseTextures();

    Brush brush;
    brush.setTexture1(b);
    // Retain adds one use for each texture held: b goes from 1 to 2.
    brush.retainTextures();
    QCOMPARE(b->useCount(), 2);
    brush.setTexture0(a);
    // With both set, a goes from 1 to 2 and b from 2 to 3.
    brush.retainTextures();
    QCOMPARE(a->useCount(), 2);
    QCOMPARE(b->useCount(), 3);
    // Each release takes one from each: a goes 2, 1, 0 and b 3, 2, 1.
    brush.releaseTextures();
    brush.releaseTextures();
    QCOMPARE(a->useCount(), 0);
    QCOMPARE(b->useCount(), 1);
}

void TestBrush::droppingTheLastBrushKeepsUseCounts()
{
    QSharedPointer<TestTexture> texture = makeTexture();
    {
        Brush brush;
        brush.setTexture1(texture);
    }
    // Destroying the brush does not take back the use its setter added.
    QCOMPARE(texture->useCount(), 1);
}

void TestBrush::isAnimated_data()
{
    // Texture columns: 0 none, 1 still, 2 animated.
    QTest::addColumn<int>("image");
    QTest::addColumn<int>("texture");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("expected");
    // A brush animates when either texture animates, or when texture 1 is set and the speed is not
    // zero; speed with texture 0 alone does not count.
    QTest::newRow("nothing") << 0 << 0 << 0.0 << false;
    QTest::newRow("animated image") << 2 << 0 << 0.0 << true;
    QTest::newRow("animated image, still texture") << 2 << 1 << 0.0 << true;
    QTest::newRow("speed without texture") << 1 << 0 << 0.5 << false;
    QTest::newRow("still texture") << 1 << 1 << 0.0 << false;
    QTest::newRow("scrolling still texture") << 0 << 1 << 0.5 << true;
    QTest::newRow("animated texture") << 0 << 2 << 0.0 << true;
}

void TestBrush::isAnimated()
{
    QFETCH(int, image);
    QFETCH(int, texture);
    QFETCH(double, speed);
    QFETCH(bool, expected);
    // Kind 0 gives a null pointer, which clears that slot.
    auto make = [](int kind) {
        QSharedPointer<TestTexture> made;
        if (kind != 0) {
            made = makeTexture();
            made->setAnimated(kind == 2);
        }
        return made;
    };
    Brush brush;
    brush.setTexture0(make(image));
    brush.setTexture1(make(texture));
    brush.setSpeedX(speed);
    QCOMPARE(brush.isAnimated(), expected);
}

void TestBrush::lastUpdate()
{
    Brush brush;
    // With no textures, lastUpdate is the record's stamp.
    brush.updateDataTime(5000);
    QCOMPARE(brush.lastUpdate(), qint64(5000));

    QSharedPointer<TestTexture> image = makeTexture();
    QSharedPointer<TestTexture> video = makeTexture();
    image->setLastUpdate(4000);
    video->setLastUpdate(6000);
    brush.setTexture0(image);
    brush.setTexture1(video);
    brush.updateDataTime(5000);
    // The latest of the stamp and both textures' times: the largest of 5000, 4000 and 6000 is
    // 6000.
    QCOMPARE(brush.lastUpdate(), qint64(6000));
    image->setLastUpdate(7000);
    // Texture times are read on each call, so texture 0 moving to 7000 shows at once.
    QCOMPARE(brush.lastUpdate(), qint64(7000));
    brush.updateDataTime(8000);
    // The stamp, 8000, is now the newest of the three.
    QCOMPARE(brush.lastUpdate(), qint64(8000));

    // A scrolling brush changes all the time.
    brush.setSpeedX(0.5);
    // On each call the result lies within that call's time bracket.
    for (int i = 0; i < 2; ++i) {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const qint64 update = brush.lastUpdate();
        QVERIFY(update >= before && update <= QDateTime::currentMSecsSinceEpoch());
    }
}

void TestBrush::updateControl_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<bool>("stamped");
    // color1/a sets colour 1's alpha from a value in 0..1: 0.5 times 255 is 127.5, expected as
    // 128.
    QTest::newRow("half") << "color1/a" << QVariantList{0.5} << 128 << true;
    QTest::newRow("leading slash") << "/color1/a" << QVariantList{0.5} << 128 << true;
    // Extra slashes are ignored; 0.25 times 255 is 63.75, expected as 64.
    QTest::newRow("empty parts dropped") << "//color1//a/" << QVariantList{0.25} << 64 << true;
    // A number given as text counts like the number.
    QTest::newRow("numeric text") << "color1/a" << QVariantList{QStringLiteral("0.25")} << 64 << true;
    // Values beyond 0..1 are held to the ends, 255 and 0.
    QTest::newRow("above one") << "color1/a" << QVariantList{1.7} << 255 << true;
    QTest::newRow("below zero") << "color1/a" << QVariantList{-0.2} << 0 << true;
    // Any other path, the spelling colour1, a missing argument or text that is no number leave
    // alpha at 200 and the stamp at 0.
    QTest::newRow("other channel") << "color1/r" << QVariantList{0.5} << 200 << false;
    QTest::newRow("other colour") << "colour1/a" << QVariantList{0.5} << 200 << false;
    QTest::newRow("no channel") << "color1" << QVariantList{0.5} << 200 << false;
    QTest::newRow("no path") << "" << QVariantList{0.5} << 200 << false;
    QTest::newRow("no argument") << "color1/a" << QVariantList() << 200 << false;
    QTest::newRow("not a number") << "color1/a" << QVariantList{QStringLiteral("half")} << 200 << false;
}

void TestBrush::updateControl()
{
    QFETCH(QString, path);
    QFETCH(QVariantList, args);
    QFETCH(int, alpha);
    QFETCH(bool, stamped);
    Brush brush;
    // Alpha starts at 200, so a row that changes nothing reads 200; the stamp is then zeroed.
    brush.setColor1(QColor(10, 20, 30, 200));
    brush.updateDataTime(0);
    brush.updateControl(path, args);
    QCOMPARE(brush.colour1().alpha(), alpha);
    // Only alpha changes: red, green and blue stay as set.
    QCOMPARE(brush.colour1().rgb(), QColor(10, 20, 30).rgb());
    QCOMPARE(brush.timeUpdate() != 0, stamped);
}

void TestBrush::mapTexCoord_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("storage");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPointF>("expected");

    const QSize wide(200, 100);
    const QSize square(800, 800);
    const QPointF any(0.3, 0.7);
    // Stretch: the position, over the picture whatever its storage (the
    // texture matrix of bind finds the picture in padded storage).
    QTest::newRow("stretch") << 0 << wide << wide << square << any << any;
    // Padded storage does not move the corner: (1, 1) stays (1, 1).
    QTest::newRow("stretch padded") << 0 << wide << QSize(256, 128) << square << QPointF(1, 1) << QPointF(1, 1);
    // Fit 200x100 in 800x800: k = 4, scaled 800x400, offset (0, 200).
    QTest::newRow("fit top edge") << 1 << wide << wide << square << QPointF(0.5, 0.25) << QPointF(0.5, 0.0);
    // y is 0.75 times 800 = 600, which is 200 + 400, the bottom of the scaled image, so 1.0.
    QTest::newRow("fit bottom edge") << 1 << wide << wide << square << QPointF(0.5, 0.75) << QPointF(0.5, 1.0);
    // (0 - 200) / 400 = -0.5: positions outside the scaled image map outside 0..1 and are not
    // clamped.
    QTest::newRow("fit above the image") << 1 << wide << wide << square << QPointF(0, 0) << QPointF(0, -0.5);
    // Fit 100x200 in 800x400: k = 2, scaled 200x400, offset (300, 0).
    QTest::newRow("fit tall") << 1 << QSize(100, 200) << QSize(100, 200) << QSize(800, 400) << QPointF(0.375, 1)
                              << QPointF(0, 1);
    // Fill 200x100 over 800x800: k = 8, scaled 1600x800, offset (-400, 0).
    QTest::newRow("fill") << 2 << wide << wide << square << QPointF(0, 0.5) << QPointF(0.25, 0.5);
    // x is (800 + 400) / 1600 = 0.75.
    QTest::newRow("fill corner") << 2 << wide << wide << square << QPointF(1, 1) << QPointF(0.75, 1);
    // The same result as unpadded, so Fill scales by the picture's size, not its storage.
    QTest::newRow("fill padded") << 2 << wide << QSize(256, 128) << square << QPointF(0, 0.5) << QPointF(0.25, 0.5);
    // Without an image or an output size, Fit and Fill stretch.
    QTest::newRow("fit, no output yet") << 1 << wide << wide << QSize(0, 0) << any << any;
    // The mapTexCoord test also checks that results like these are finite.
    QTest::newRow("fill, output with no height") << 2 << wide << wide << QSize(800, 0) << any << any;
    QTest::newRow("fit, nothing loaded") << 1 << QSize() << QSize() << square << any << any;
    QTest::newRow("fill, negative output") << 2 << wide << wide << QSize(-1, -1) << any << any;
    // Unknown modes stretch too.
    QTest::newRow("unknown mode") << 9 << wide << wide << square << any << any;
}

void TestBrush::mapTexCoord()
{
    QFETCH(int, mode);
    QFETCH(QSize, image);
    QFETCH(QSize, storage);
    QFETCH(QSize, output);
    QFETCH(QPointF, position);
    QFETCH(QPointF, expected);
    Brush brush;
    brush.setTexture1(makeTexture(image, storage));
    brush.setTexMapMode1(TexMapMode(mode));
    // The sample and the shape coordinate (0.9, 0.1) take no part in these modes; only the
    // position and the sizes do.
    const QPointF result = brush.mapTexCoord(InputPoint(), position, QPointF(0.9, 0.1), output);
    QVERIFY(qIsFinite(result.x()) && qIsFinite(result.y()));
    QCOMPARE(result, expected);
}

void TestBrush::bindWithoutContextIsHarmless()
{
    // Shapes are built and loaded without a context; binding then is logged.
    QVERIFY(QOpenGLContext::currentContext() == nullptr);
    Brush brush;
    brush.setTexture0(makeTexture());
    brush.setTexture1(makeTexture());
    // Each call must log this warning once; the expected messages are matched in order.
    QTest::ignoreMessage(QtWarningMsg, "Brush needs a current OpenGL 2.1 context");
    brush.bind();
    QTest::ignoreMessage(QtWarningMsg, "Brush needs a current OpenGL 2.1 context");
    brush.release();
}

void TestBrush::mapTexCoordWithoutTextureGivesTheCoordinate()
{
    InputPoint point(nullptr, 0.1f, 0.2f, true, false, 0);
    point.mFraction = 0.3;
    point.mPressSeconds = 3;
    const QPointF coordinate(0.9, 0.6);
    Brush brush;
    brush.setPeriodX(2.0);
    // Every mode from 0 to 6 gives the shape coordinate back unchanged while texture 1 is unset.
    for (int mode = 0; mode <= 6; ++mode) {
        brush.setTexMapMode1(TexMapMode(mode));
        QCOMPARE(brush.mapTexCoord(point, QPointF(0.4, 0.5), coordinate, QSize(800, 600)), coordinate);
    }
}

void TestBrush::mapTexCoordFromTheShapeAndSample_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("defaultSample");
    QTest::addColumn<QPointF>("expected");
    // Sample: position (0.1, 0.2), fraction 0.3, press seconds 3; shape
    // coordinate (0.9, 0.6); period 2; a padded storage, which plays no part.
    QTest::newRow("vertex") << 3 << false << QPointF(0.9, 0.6);
    // Length scales the sample's fraction by the period: 2 times 0.3 = 0.6 across, while y keeps
    // the shape's 0.6.
    QTest::newRow("length") << 4 << false << QPointF(2.0 * 0.3, 0.6);
    // Time scales the press seconds by the period: 2 times 3 = 6.
    QTest::newRow("time") << 5 << false << QPointF(2.0 * 3, 0.6);
    // Input takes the sample's own position, widened from float, so it is compared as the float
    // values.
    QTest::newRow("input") << 6 << false << QPointF(double(0.1f), double(0.2f));
    // A default sample reads fraction and press seconds 0.
    QTest::newRow("length, no sample") << 4 << true << QPointF(0, 0.6);
    QTest::newRow("time, no sample") << 5 << true << QPointF(0, 0.6);
}

void TestBrush::mapTexCoordFromTheShapeAndSample()
{
    QFETCH(int, mode);
    QFETCH(bool, defaultSample);
    QFETCH(QPointF, expected);
    InputPoint point(nullptr, 0.1f, 0.2f, true, false, 0);
    point.mFraction = 0.3;
    point.mPressSeconds = 3;
    Brush brush;
    brush.setPeriodX(2.0);
    brush.setTexture1(makeTexture(QSize(32, 24), QSize(64, 32)));
    brush.setTexMapMode1(TexMapMode(mode));
    const QPointF result =
        brush.mapTexCoord(defaultSample ? InputPoint() : point, QPointF(0.4, 0.5), QPointF(0.9, 0.6), QSize(800, 600));
    QCOMPARE(result, expected);
}

QUENWICK_TEST_MAIN(TestBrush)
#include "tst_brush.moc"
