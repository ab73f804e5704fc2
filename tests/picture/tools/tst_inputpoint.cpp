/*
 * Tests InputPoint, the sample for one input event. It covers the empty default, the two
 * constructors that take coordinates, two buttons and a time, and the random seed each
 * construction draws from rand(). It also covers lerp between two samples, controlValue for each
 * ControlType, map through a QTransform and a round trip through QVariant. Viewport pointers are
 * made from plain integers and serve only as values to compare mSource against.
 */
#include "app/app.h"
#include "picture/tools/inputpoint.h"
#include "testenvironment.h"

#include <QTransform>

#include <cstdlib>

namespace {

// The generator's first state for a given rand() value, in 32-bit arithmetic.
qint32 seedFor(int randValue)
{
    // Multiplying and adding in quint32 wraps modulo 2^32 instead of overflowing a signed int, and
    // the cast back gives the signed form the samples store; randValue 0 gives 2531011.
    return qint32(quint32(randValue) * 214013u + 2531011u);
}

// The resulting pointer only gives samples distinct mSource values.
GraphicsViewport *fakeViewport(quintptr address)
{
    return reinterpret_cast<GraphicsViewport *>(address);
}

} // namespace

class TestInputPoint : public QObject
{
    Q_OBJECT

private slots:
    void defaultSampleIsEmpty();
    void constructorSetsSample_data();
    void constructorSetsSample();
    void everyConstructionDrawsASeedAndCopiesKeepIt();
    void lerp_data();
    void lerp();
    void lerpKeepsPositionalFields();
    void lerpRandomWrapsIn32Bits_data();
    void lerpRandomWrapsIn32Bits();
    void controlValue_data();
    void controlValue();
    void mapMovesThePosition();
    void travelsThroughQVariant();
};

void TestInputPoint::defaultSampleIsEmpty()
{
    const InputPoint point;
    QVERIFY(point.mSource == nullptr);
    QVERIFY(point.mLayer.isNull());
    QCOMPARE(point.mPosition, QPointF());
    QCOMPARE(point.mButtons, 0u);
    QVERIFY(point.mDirection.isNull());
    QVERIFY(point.mNormal.isNull());
    QCOMPARE(point.mTime, qint64(0));
    QCOMPARE(point.mLength, 0.0);
    QCOMPARE(point.mDistance, 0.0);
    QCOMPARE(point.mFraction, 0.0);
    QCOMPARE(point.mSeconds, 0.0);
    QCOMPARE(point.mPressSeconds, 0.0);
    QCOMPARE(point.mPressure, 0.0);
}

void TestInputPoint::constructorSetsSample_data()
{
    // button1 and button2 become bits 0 and 1 of mButtons, so both pressed gives 3.
    QTest::addColumn<bool>("button1");
    QTest::addColumn<bool>("button2");
    QTest::addColumn<uint>("buttons");
    QTest::newRow("none") << false << false << 0u;
    QTest::newRow("button 1") << true << false << 1u;
    QTest::newRow("button 2") << false << true << 2u;
    QTest::newRow("both") << true << true << 3u;
}

void TestInputPoint::constructorSetsSample()
{
    QFETCH(bool, button1);
    QFETCH(bool, button2);
    QFETCH(uint, buttons);
    GraphicsViewport *source = fakeViewport(0x1000);
    const InputPoint fromFloats(source, 0.25f, 0.75f, button1, button2, 1234567);
    const InputPoint fromPoint(source, QPointF(0.25, 0.75), button1, button2, 1234567);
    // Both constructors must yield the same sample; 0.25f and 0.75f convert to double exactly.
    for (const InputPoint &point : {fromFloats, fromPoint}) {
        QCOMPARE(point.mSource, source);
        QCOMPARE(point.mPosition, QPointF(0.25, 0.75));
        QCOMPARE(point.mButtons, quint32(buttons));
        QCOMPARE(point.button1(), button1);
        QCOMPARE(point.button2(), button2);
        QCOMPARE(point.mTime, qint64(1234567));
        QVERIFY(point.mDirection.isNull());
        QVERIFY(point.mNormal.isNull());
        QVERIFY(point.mLayer.isNull());
    }
}

void TestInputPoint::everyConstructionDrawsASeedAndCopiesKeepIt()
{
    // Replay rand() from a known seed to know the values each sample draws.
    std::srand(77);
    // These are the three values the next three constructions must consume, one draw each.
    const int first = std::rand();
    const int second = std::rand();
    const int third = std::rand();
    // Reseeding rewinds the sequence, so a, b and c take the first, second and third draws in that
    // order.
    std::srand(77);
    const InputPoint a(nullptr, 0.5f, 0.5f, true, false, 10);
    const InputPoint b(nullptr, 0.5f, 0.5f, true, false, 10);
    // The default constructor draws a seed too.
    const InputPoint c;
    QCOMPARE(a.mRandom, seedFor(first));
    QCOMPARE(b.mRandom, seedFor(second));
    QCOMPARE(c.mRandom, seedFor(third));

    // Copy construction and assignment keep the source's seed instead of drawing a fresh one.
    InputPoint copy(a);
    QCOMPARE(copy.mRandom, a.mRandom);
    copy = b;
    QCOMPARE(copy.mRandom, b.mRandom);
}

void TestInputPoint::lerp_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("pressSeconds");
    QTest::addColumn<double>("pressure");
    QTest::addColumn<QVector2D>("direction");
    QTest::addColumn<QVector2D>("normal");
    QTest::addColumn<int>("random");
    // a: length 10, seconds 100, press 1, pressure 0.2, direction (1,0),
    //    normal (0,-1), random 100; b: 20, 102, 3, 0.6, (0,1), (1,0), 201.
    QTest::newRow("t 0 gives a") << 0.0 << 10.0 << 100.0 << 1.0 << 0.2 << QVector2D(1, 0) << QVector2D(0, -1) << 100;
    QTest::newRow("t 1 gives b") << 1.0 << 20.0 << 102.0 << 3.0 << 0.6 << QVector2D(0, 1) << QVector2D(1, 0) << 201;
    // Halfway the vectors (0.5, 0.5) and (0.5, -0.5) are renormalised;
    // 100 + 101 * 0.5 = 150.5 truncates to 150.
    QTest::newRow("halfway") << 0.5 << 15.0 << 101.0 << 2.0 << 0.4 << QVector2D(float(M_SQRT1_2), float(M_SQRT1_2))
                             << QVector2D(float(M_SQRT1_2), -float(M_SQRT1_2)) << 150;
}

void TestInputPoint::lerp()
{
    QFETCH(double, t);
    QFETCH(double, length);
    QFETCH(double, seconds);
    QFETCH(double, pressSeconds);
    QFETCH(double, pressure);
    QFETCH(QVector2D, direction);
    QFETCH(QVector2D, normal);
    QFETCH(int, random);

    // The two ends use different fake viewports so the result's mSource shows which end it came
    // from: lerp takes b's even at t = 0.
    InputPoint a(fakeViewport(0x1000), 0, 0, false, false, 0);
    a.mLength = 10;
    a.mSeconds = 100;
    a.mPressSeconds = 1;
    a.mPressure = 0.2;
    a.mDirection = QVector2D(1, 0);
    a.mNormal = QVector2D(0, -1);
    a.mRandom = 100;
    InputPoint b(fakeViewport(0x2000), 1, 1, false, false, 0);
    b.mLength = 20;
    b.mSeconds = 102;
    b.mPressSeconds = 3;
    b.mPressure = 0.6;
    b.mDirection = QVector2D(0, 1);
    b.mNormal = QVector2D(1, 0);
    b.mRandom = 201;

    // The target starts empty; lerp fills only the interpolated fields.
    InputPoint point;
    point.lerp(a, b, t);
    QCOMPARE(point.mSource, b.mSource);
    // Length, seconds, press seconds and pressure are linear: halfway, length is 10 + (20 - 10) *
    // 0.5 = 15.
    QCOMPARE(point.mLength, length);
    QCOMPARE(point.mSeconds, seconds);
    QCOMPARE(point.mPressSeconds, pressSeconds);
    QCOMPARE(point.mPressure, pressure);
    QCOMPARE(point.mDirection, direction);
    QCOMPARE(point.mNormal, normal);
    QCOMPARE(point.mRandom, random);
}

void TestInputPoint::lerpKeepsPositionalFields()
{
    // Both ends have both buttons set and times 5 and 9, so if lerp copied either of them the
    // target's 2 and 7 would change.
    const InputPoint a(nullptr, 0.0f, 0.0f, true, true, 5);
    const InputPoint b(nullptr, 1.0f, 1.0f, true, true, 9);
    InputPoint point(nullptr, 0.3f, 0.4f, false, true, 7);
    point.mDistance = 12;
    point.mFraction = 0.25;
    point.lerp(a, b, 0.5);
    QCOMPARE(point.mPosition, QPointF(0.3f, 0.4f));
    // Only button 2 was pressed on the target, so mButtons stays 2.
    QCOMPARE(point.mButtons, 2u);
    QCOMPARE(point.mTime, qint64(7));
    QCOMPARE(point.mDistance, 12.0);
    QCOMPARE(point.mFraction, 0.25);
    // Two null directions stay null.
    QVERIFY(point.mDirection.isNull());
    QVERIFY(point.mNormal.isNull());
}

void TestInputPoint::lerpRandomWrapsIn32Bits_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("expected");
    // The difference wraps: from the top of the range to the bottom is +1.
    QTest::newRow("across the top") << 2147483647 << int(-2147483647 - 1) << 1.0 << int(-2147483647 - 1);
    // At t = 0.5 the step is 0.5, which truncates away and leaves 2147483647.
    QTest::newRow("across the top, halfway") << 2147483647 << int(-2147483647 - 1) << 0.5 << 2147483647;
    // -7 + 10 * 0.35 = -3.5 truncates towards zero.
    QTest::newRow("towards zero") << -7 << 3 << 0.35 << -3;
}

void TestInputPoint::lerpRandomWrapsIn32Bits()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(double, t);
    QFETCH(int, expected);
    InputPoint first;
    first.mRandom = a;
    InputPoint second;
    second.mRandom = b;
    InputPoint point;
    point.lerp(first, second, t);
    QCOMPARE(point.mRandom, expected);
}

void TestInputPoint::controlValue_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("pressure");
    QTest::addColumn<double>("expected");
    // By the row names, 0 is Off and returns the value unchanged, 1 is Fade and scales it by 1 -
    // fraction, and 2 is Pressure and scales it by pressure; any other number also returns the
    // value unchanged.
    QTest::newRow("off") << 0 << 0.5 << 0.5 << 8.0;
    QTest::newRow("fade at the first point") << 1 << 0.0 << 1.0 << 8.0;
    QTest::newRow("fade at the last point") << 1 << 1.0 << 1.0 << 0.0;
    // 8 * (1 - 0.25) = 6.
    QTest::newRow("fade a quarter in") << 1 << 0.25 << 1.0 << 6.0;
    // A mouse reports pressure 1.0, so the full 8 comes back; a pen at 0.25 gives 8 * 0.25 = 2.
    QTest::newRow("pressure of a mouse") << 2 << 0.5 << 1.0 << 8.0;
    QTest::newRow("pressure of a pen") << 2 << 0.5 << 0.25 << 2.0;
    QTest::newRow("unknown type") << 7 << 0.5 << 0.25 << 8.0;
}

void TestInputPoint::controlValue()
{
    QFETCH(int, type);
    QFETCH(double, fraction);
    QFETCH(double, pressure);
    QFETCH(double, expected);
    InputPoint point;
    point.mFraction = fraction;
    point.mPressure = pressure;
    QCOMPARE(point.controlValue(8.0, ControlType(type)), expected);
}

void TestInputPoint::mapMovesThePosition()
{
    InputPoint point(nullptr, 0.25f, 0.5f, false, false, 0);
    // QTransform::scale applies before the earlier translation, so the point is doubled and then
    // shifted: 0.25 * 2 + 0.5 = 1.0 and 0.5 * 2 - 0.25 = 0.75.
    point.map(QTransform::fromTranslate(0.5, -0.25).scale(2, 2));
    QCOMPARE(point.mPosition, QPointF(1.0, 0.75));
}

void TestInputPoint::travelsThroughQVariant()
{
    // QVariant::fromValue needs InputPoint declared as a metatype; this check fails first if it
    // isn't known by name.
    QVERIFY(QMetaType::type("InputPoint") != QMetaType::UnknownType);
    InputPoint point(fakeViewport(0x1000), 0.25f, 0.5f, true, false, 99);
    const QVariant variant = QVariant::fromValue(point);
    const InputPoint back = variant.value<InputPoint>();
    QCOMPARE(back.mPosition, point.mPosition);
    // The seed survives the round trip through QVariant, in line with the copy rule tested above.
    QCOMPARE(back.mRandom, point.mRandom);
    QCOMPARE(back.mSource, point.mSource);
}

QUENWICK_TEST_MAIN(TestInputPoint)
#include "tst_inputpoint.moc"
