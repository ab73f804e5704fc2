/*
 * Drives a LayerCrossfade through its public calls and checks its arithmetic against fixed
 * numbers. setSpeed sets the period of one fade, setLayers and setMix place the fade on a pair of
 * child positions with a weight, and advance adds the elapsed seconds divided by the period to
 * that weight. advance steps to the next pair each time the weight passes 1, wrapping by the child
 * count passed in. Every case reads back layer1, layer2 and mix after these calls.
 */
#include "app/app.h"
#include "picture/layers/layercrossfade.h"
#include "testenvironment.h"

#include <limits>

// The fade arithmetic of a layer's crossfade between its child layers.
class TestLayerCrossfade : public QObject
{
    Q_OBJECT

private slots:
    void periodFollowsSpeed_data();
    void periodFollowsSpeed();
    void advance_data();
    void advance();
    void fadeOverTime();
    void nonFiniteMixIsRefused_data();
    void nonFiniteMixIsRefused();
};

void TestLayerCrossfade::periodFollowsSpeed_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("period");
    // The rows agree with a period of 100 × (1 − speed) seconds: 0.9 gives 10, 0.99 gives 1 and 0
    // gives 100. A speed of 1 or more, or NaN, gets the floor of 0.00001.
    QTest::newRow("0.9: ten seconds") << 0.9 << 10.0;
    QTest::newRow("0.99: one second") << 0.99 << 1.0;
    QTest::newRow("0: a hundred seconds") << 0.0 << 100.0;
    QTest::newRow("1: the shortest") << 1.0 << 0.00001;
    QTest::newRow("5: the shortest") << 5.0 << 0.00001;
    QTest::newRow("not a number: the shortest") << std::numeric_limits<double>::quiet_NaN() << 0.00001;
}

void TestLayerCrossfade::periodFollowsSpeed()
{
    QFETCH(double, speed);
    QFETCH(double, period);
    LayerCrossfade fade;
    fade.setSpeed(speed);
    QCOMPARE(fade.period(), period);
}

void TestLayerCrossfade::advance_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("layer1");
    QTest::addColumn<int>("layer2");
    QTest::addColumn<double>("mix");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("expectedLayer1");
    QTest::addColumn<int>("expectedLayer2");
    QTest::addColumn<double>("expectedMix");

    // Speed 0.9 means a 10 s period, so 2.5 s adds 0.25 and 0.2 becomes 0.45 on the same pair.
    QTest::newRow("within a fade") << 0.9 << 3 << 0 << 1 << 0.2 << 2.5 << 0 << 1 << 0.45;
    // 0.95 + 0.15 = 1.1 passes 1, so the pair moves on to (1, 2) and 0.1 remains.
    QTest::newRow("past the end: next pair") << 0.9 << 3 << 0 << 1 << 0.95 << 1.5 << 1 << 2 << 0.1;
    // 0.9 + 0.1 lands on exactly 1, and only a weight above 1 moves the pair.
    QTest::newRow("exactly 1 stays") << 0.9 << 3 << 0 << 1 << 0.9 << 1.0 << 0 << 1 << 1.0;
    QTest::newRow("wraps round") << 0.9 << 3 << 2 << 0 << 0.9 << 2.0 << 0 << 1 << 0.1;
    // 31 s adds 3.1, making 3.6. Three steps round three children come back to (0, 1) with 0.6
    // left.
    QTest::newRow("whole periods are dropped") << 0.9 << 3 << 0 << 1 << 0.5 << 31.0 << 0 << 1 << 0.6;
    // Negative seconds subtract: 0.5 − 0.7 = −0.2, and the pair does not step back.
    QTest::newRow("clock backwards lowers the mix") << 0.9 << 3 << 0 << 1 << 0.5 << -7.0 << 0 << 1 << -0.2;
    // With both positions on 2, layer2 becomes the position after layer1: (2 + 1) mod 3 = 0.
    QTest::newRow("equal layers: layer2 follows") << 0.9 << 3 << 2 << 2 << 0.0 << 1.0 << 2 << 0 << 0.1;
    // Positions are wrapped even when no time passes. 7 becomes 1 and 4 also becomes 1, so layer2
    // follows as 2.
    QTest::newRow("stored beyond the children") << 0.9 << 3 << 7 << 4 << 0.0 << 0.0 << 1 << 2 << 0.0;
    QTest::newRow("negative positions") << 0.9 << 3 << -1 << -5 << 0.0 << 0.0 << 2 << 1 << 0.0;
    // At speed 1 the period is 0.00001 s, so 0.000025 s is 2.5 fades. Two steps over two children
    // return to (0, 1) with 0.5.
    QTest::newRow("speed 1: a fraction of a step") << 1.0 << 2 << 0 << 1 << 0.0 << 0.000025 << 0 << 1 << 0.5;
    QTest::newRow("mix 2.5: two steps at once") << 0.9 << 3 << 2 << 0 << 2.5 << 0.0 << 1 << 2 << 0.5;
    QTest::newRow("huge mix") << 0.9 << 7 << 0 << 1 << 1e300 << 0.0 << 1 << 2 << 0.0;
    // 10^9 whole steps over four children is a multiple of 4, so the pair stays (3, 0) and only
    // 0.25 remains.
    QTest::newRow("large mix with a fraction") << 0.9 << 4 << 3 << 0 << 1e9 + 0.25 << 0.0 << 3 << 0 << 0.25;
}

void TestLayerCrossfade::advance()
{
    QFETCH(double, speed);
    QFETCH(int, count);
    QFETCH(int, layer1);
    QFETCH(int, layer2);
    QFETCH(double, mix);
    QFETCH(double, seconds);
    LayerCrossfade fade;
    fade.setSpeed(speed);
    fade.setLayers(layer1, layer2);
    QVERIFY(fade.setMix(mix));
    fade.advance(seconds, count);
    QTEST(fade.layer1(), "expectedLayer1");
    QTEST(fade.layer2(), "expectedLayer2");
    QFETCH(double, expectedMix);
    QVERIFY2(qAbs(fade.mix() - expectedMix) < 1e-9, qPrintable(QString::number(fade.mix())));
}

// A one-second fade among three children, ticked every quarter second: the
// pair shown and the weight of the child fading in follow the clock.
void TestLayerCrossfade::fadeOverTime()
{
    LayerCrossfade fade;
    fade.setSpeed(0.99);
    // Speed 0.99 makes each 0.25 s tick add exactly 0.25, starting from the default pair (0, 1) at
    // 0.
    for (int time = 250; time <= 4000; time += 250) {
        fade.advance(0.25, 3);
        // A fade that has just reached its end stays there until the next tick.
        const int done = time % 1000 == 0 ? time / 1000 - 1 : time / 1000;
        const double weight = time % 1000 == 0 ? 1.0 : (time % 1000) / 1000.0;
        QCOMPARE(fade.layer1(), done % 3);
        QCOMPARE(fade.layer2(), (done + 1) % 3);
        QVERIFY(qAbs(fade.mix() - weight) < 1e-9);
    }
}

void TestLayerCrossfade::nonFiniteMixIsRefused_data()
{
    QTest::addColumn<double>("mix");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
}

void TestLayerCrossfade::nonFiniteMixIsRefused()
{
    QFETCH(double, mix);
    LayerCrossfade fade;
    fade.setSpeed(0.9);
    QVERIFY(fade.setMix(0.5));
    QVERIFY(!fade.setMix(mix));
    QCOMPARE(fade.mix(), 0.5);
    fade.advance(1.0, 2);
    // A refused mix leaves 0.5 in place, and 1 s at a 10 s period adds 0.1 as usual.
    QCOMPARE(fade.mix(), 0.6);
}

QUENWICK_TEST_MAIN(TestLayerCrossfade)
#include "tst_layercrossfade.moc"
