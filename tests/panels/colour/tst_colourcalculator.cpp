/*
 * Tests the colour harmony panel: its default colours, how the base colour and the angle and
 * lightness sliders produce the complement, analogous and split harmonies, and how clicks, holds
 * and double-clicks on swatches change the current colour, the base and the memory swatches. Most
 * checks watch the panel's colorSelected signal with a QSignalSpy and then read the harmony
 * widgets found by object name. Tests that click at positions inside a widget use ShownPanel so
 * the widgets have their real sizes on screen. Settings are cleared before each test, and the last
 * two tests drive the panel through App::controlInput paths rather than widgets.
 */
#include "panels/colour/colouralphaswatch.h"
#include "panels/colour/colourcalculator.h"
#include "panels/colour/colourlightdarkwidget.h"
#include "panels/colour/colourswatch.h"
#include "testenvironment.h"

#include "app/app.h"

#include <QColorDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>

namespace {

// Each harmony widget is found by object name; a wrong name gives null and the caller's
// dereference crashes the test.
ColourLightDarkWidget *harmony(const ColourCalculator &panel, const char *name)
{
    return panel.findChild<ColourLightDarkWidget *>(QLatin1String(name));
}

// Takes a QObject so it can search both the panel and a single harmony widget, whose own swatches
// are named mColour and mColourDark.
ColourSwatch *swatch(const QObject &parent, const char *name)
{
    return parent.findChild<ColourSwatch *>(QLatin1String(name));
}

ColourAlphaSwatch *current(const ColourCalculator &panel)
{
    return panel.findChild<ColourAlphaSwatch *>(QStringLiteral("mColour"));
}

QSlider *slider(const ColourCalculator &panel, const char *name)
{
    return panel.findChild<QSlider *>(QLatin1String(name));
}

// A panel on screen, so its parts have their real sizes.
class ShownPanel : public ColourCalculator
{
public:
    ShownPanel()
    {
        // The click positions used by the tests (half or a quarter of the opacity swatch's width)
        // give the expected opacities only once layout has given the swatches their width.
        resize(400, 300);
        show();
        QVERIFY(QTest::qWaitForWindowExposed(this));
    }
};

// Released once the swatch has taken the press for a hold.
void holdAndRelease(ColourSwatch *swatch)
{
    QSignalSpy held(swatch, &ColourSwatch::colorStore);
    QTest::mousePress(swatch, Qt::LeftButton);
    // The wait returns as soon as colorStore is emitted; the extra time after holdTime() only
    // bounds how long a failing test waits.
    QVERIFY(held.wait(ColourSwatch::holdTime() + 30000));
    QTest::mouseRelease(swatch, Qt::LeftButton);
}

// Answers the next colour dialog with a colour, recording what it offered;
// the dialog is always closed, so a failed check never leaves a test waiting.
void answerColourDialog(const QColor &answer, QColor *offered, bool *alphaShown = nullptr)
{
    // A zero timer fires once an event loop runs, which is the modal dialog's own loop opened by
    // the double-click that follows this call; the lambda copies the pointers and writes through
    // them.
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        *offered = dialog->currentColor();
        if (alphaShown)
            *alphaShown = dialog->testOption(QColorDialog::ShowAlphaChannel);
        dialog->setCurrentColor(answer);
        dialog->accept();
    });
}

QColor lastColour(const QSignalSpy &spy)
{
    // The first argument of the latest emission; the spy must have at least one emission.
    return spy.last().at(0).value<QColor>();
}

bool near(int actual, int expected)
{
    // Allows one unit of difference for rounding when a colour is converted between HSV and HSL.
    return qAbs(actual - expected) <= 1;
}

} // namespace

class TestColourCalculator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstStart();
    void harmonies_data();
    void harmonies();
    void harmonyKeepsSaturationAndLightness();
    void pickingTheCurrentColourDoesNothing();
    void setColourKeepsOpacityAndIsQuiet();
    void quickClickOnMemorySwatchKeepsCurrentOpacity();
    void quickClickOnHarmonySwatchKeepsHarmony();
    void holdingAHarmonySwatchRebases();
    void holdingAMemorySwatchStores();
    void memorySwatchDialog();
    void angleSliderMovesNeighbours();
    void lightnessStep();
    void settingsRoundTrip();
    void storedLightnessStep_data();
    void storedLightnessStep();
    void opacityDrag_data();
    void opacityDrag();
    void opacitySwatchPaintsGradient();
    void opacitySwatchDialog();
    void colourPath_data();
    void colourPath();
    void brightnessPath_data();
    void brightnessPath();
};

void TestColourCalculator::init()
{
    // Runs before each test, so stored colours and slider values from one test never reach the
    // next.
    QSettings().clear();
}

void TestColourCalculator::firstStart()
{
    ColourCalculator panel;
    // The default base is yellow, hue 60. With the default angle the analogous hues are 60 + 10 =
    // 70 and 60 - 10 = 50, the complement is 240, and the split hues are 240 - 10 = 230 and 240 +
    // 10 = 250.
    QCOMPARE(panel.colour(), QColor(Qt::yellow));
    QCOMPARE(harmony(panel, "mBase")->colour(), QColor(Qt::yellow));
    QCOMPARE(harmony(panel, "mAnalogousLeft")->colour().hue(), 70);
    QCOMPARE(harmony(panel, "mAnalogousRight")->colour().hue(), 50);
    QCOMPARE(harmony(panel, "mSplitLeft")->colour().hue(), 230);
    QCOMPARE(harmony(panel, "mSplitRight")->colour().hue(), 250);
    QCOMPARE(harmony(panel, "mComplement")->colour().hue(), 240);
    const QColor memory[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, Qt::white};
    const char *const names[] = {"mSwatch01", "mSwatch02", "mSwatch03", "mSwatch04", "mSwatch05", "mSwatch06"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(swatch(panel, names[i])->colour(), memory[i]);
    QCOMPARE(swatch(panel, "mSwatch01")->styleSheet(), QStringLiteral("background-color: rgb( 255, 0, 0 );"));
    // The default lightness step is 0.1.
    QCOMPARE(harmony(panel, "mBase")->lightness(), 0.1);
}

void TestColourCalculator::harmonies_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<int>("angle");
    QTest::addColumn<QList<int>>("hues");
    // Complement, analogous left and right, split left and right.
    QTest::newRow("red") << QColor(Qt::red) << 10 << QList<int>{180, 10, 350, 170, 190};
    QTest::newRow("blue, 30 degrees") << QColor(Qt::blue) << 30 << QList<int>{60, 270, 210, 30, 90};
    QTest::newRow("hue 350, 90 degrees") << QColor::fromHsv(350, 255, 255) << 90 << QList<int>{170, 80, 260, 80, 260};
}

void TestColourCalculator::harmonies()
{
    QFETCH(QColor, base);
    QFETCH(int, angle);
    QFETCH(QList<int>, hues);
    ColourCalculator panel;
    slider(panel, "mHueVal")->setValue(angle);
    QSignalSpy selected(&panel, &ColourCalculator::colorSelected);
    // Picking a new colour emits colorSelected exactly once with the picked colour and makes it
    // the harmony base.
    panel.colorPicked(base);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(lastColour(selected), base);
    QCOMPARE(harmony(panel, "mBase")->colour(), base);
    QCOMPARE(harmony(panel, "mComplement")->colour().hue(), hues.at(0));
    QCOMPARE(harmony(panel, "mAnalogousLeft")->colour().hue(), hues.at(1));
    QCOMPARE(harmony(panel, "mAnalogousRight")->colour().hue(), hues.at(2));
    QCOMPARE(harmony(panel, "mSplitLeft")->colour().hue(), hues.at(3));
    QCOMPARE(harmony(panel, "mSplitRight")->colour().hue(), hues.at(4));
}

void TestColourCalculator::harmonyKeepsSaturationAndLightness()
{
    ColourCalculator panel;
    // HSV saturation (200 - 100) / 200 = 0.5 (127), HSL lightness 150 / 255:
    // the harmony takes the HSV saturation as its HSL saturation.
    panel.colorPicked(QColor(200, 100, 100));
    const QColor complement = harmony(panel, "mComplement")->colour();
    QVERIFY2(near(complement.hslSaturation(), 127), qPrintable(QString::number(complement.hslSaturation())));
    QVERIFY2(near(complement.lightness(), 150), qPrintable(QString::number(complement.lightness())));
    QCOMPARE(complement.alpha(), 255);
    // A grey has no hue: its harmonies are greys of its lightness.
    panel.colorPicked(QColor(90, 90, 90));
    for (const char *name : {"mComplement", "mAnalogousLeft", "mSplitRight"})
        QCOMPARE(harmony(panel, name)->colour().rgba(), qRgb(90, 90, 90));
}

void TestColourCalculator::pickingTheCurrentColourDoesNothing()
{
    ColourCalculator panel;
    QSignalSpy selected(&panel, &ColourCalculator::colorSelected);
    // Yellow is already the current colour, so picking it again must not emit colorSelected.
    panel.colorPicked(QColor(Qt::yellow));
    QVERIFY(selected.isEmpty());
}

void TestColourCalculator::setColourKeepsOpacityAndIsQuiet()
{
    ShownPanel panel;
    // Clicking the middle of the opacity swatch gives 255 * (1 - 0.5) = 127.5, stored as alpha
    // 128.
    QTest::mouseClick(current(panel), Qt::LeftButton, {}, QPoint(current(panel)->width() / 2, 5));
    QCOMPARE(panel.colour().alpha(), 128);
    QSignalSpy selected(&panel, &ColourCalculator::colorSelected);
    // setColour replaces the RGB part only, keeps the alpha of 128, leaves the harmony base alone
    // and emits nothing.
    panel.setColour(QColor(10, 20, 30));
    QCOMPARE(panel.colour(), QColor(10, 20, 30, 128));
    QCOMPARE(harmony(panel, "mBase")->colour(), QColor(Qt::yellow));
    QVERIFY(selected.isEmpty());
}

void TestColourCalculator::quickClickOnMemorySwatchKeepsCurrentOpacity()
{
    ShownPanel panel;
    QTest::mouseClick(current(panel), Qt::LeftButton, {}, QPoint(current(panel)->width() / 2, 5));
    QSignalSpy selected(&panel, &ColourCalculator::colorSelected);
    // A quick click selects the stored blue: the signal carries it opaque, while the current
    // colour keeps the alpha 128 set above. The base becomes blue, so its complement is hue 60.
    QTest::mouseClick(swatch(panel, "mSwatch05"), Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(lastColour(selected), QColor(Qt::blue));
    QCOMPARE(panel.colour(), QColor(0, 0, 255, 128));
    QCOMPARE(harmony(panel, "mComplement")->colour().hue(), 60);
}

void TestColourCalculator::quickClickOnHarmonySwatchKeepsHarmony()
{
    ShownPanel panel;
    QSignalSpy selected(&panel, &ColourCalculator::colorSelected);
    ColourLightDarkWidget *complement = harmony(panel, "mComplement");
    // A quick click on a harmony's dark swatch selects that dark colour but leaves the base and
    // the current colour yellow.
    QTest::mouseClick(swatch(*complement, "mColourDark"), Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(lastColour(selected), complement->darkColour());
    QCOMPARE(harmony(panel, "mBase")->colour(), QColor(Qt::yellow));
    QCOMPARE(panel.colour(), QColor(Qt::yellow));
}

void TestColourCalculator::holdingAHarmonySwatchRebases()
{
    ShownPanel panel;
    QSignalSpy selected(&panel, &ColourCalculator::colorSelected);
    const QColor complement = harmony(panel, "mComplement")->colour();
    // Holding a harmony swatch makes its colour the new base; the complement of the old complement
    // (hue 240) is yellow's hue 60 again.
    holdAndRelease(swatch(*harmony(panel, "mComplement"), "mColour"));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(harmony(panel, "mBase")->colour(), complement);
    QCOMPARE(panel.colour(), complement);
    QCOMPARE(harmony(panel, "mComplement")->colour().hue(), 60);
}

void TestColourCalculator::holdingAMemorySwatchStores()
{
    ShownPanel panel;
    // A click at a quarter of the width gives 255 * 0.75 = 191.25, alpha 191.
    QTest::mouseClick(current(panel), Qt::LeftButton, {}, QPoint(current(panel)->width() / 4, 5));
    QSignalSpy selected(&panel, &ColourCalculator::colorSelected);
    // Holding a memory swatch stores the current colour, alpha included, into it and selects
    // nothing.
    holdAndRelease(swatch(panel, "mSwatch03"));
    QVERIFY(selected.isEmpty());
    QCOMPARE(swatch(panel, "mSwatch03")->colour(), panel.colour());
    QCOMPARE(swatch(panel, "mSwatch03")->colour().alpha(), 191);
}

void TestColourCalculator::memorySwatchDialog()
{
    ShownPanel panel;
    QSignalSpy selected(&panel, &ColourCalculator::colorSelected);
    QColor offered;
    answerColourDialog(QColor(12, 34, 56), &offered);
    // The double-click opens a colour dialog that offers the swatch's stored cyan; the answer is
    // stored in the swatch, becomes the base and is selected.
    QTest::mouseDClick(swatch(panel, "mSwatch04"), Qt::LeftButton);
    QCOMPARE(offered, QColor(Qt::cyan));
    QCOMPARE(swatch(panel, "mSwatch04")->colour(), QColor(12, 34, 56));
    QCOMPARE(harmony(panel, "mBase")->colour(), QColor(12, 34, 56));
    QCOMPARE(lastColour(selected), QColor(12, 34, 56));
}

void TestColourCalculator::angleSliderMovesNeighbours()
{
    ColourCalculator panel;
    QSignalSpy selected(&panel, &ColourCalculator::colorSelected);
    // At angle 40 the analogous hues are 60 + 40 = 100 and 60 - 40 = 20, the split hues 240 - 40 =
    // 200 and 240 + 40 = 280; the complement does not depend on the angle, and moving the slider
    // selects nothing.
    slider(panel, "mHueVal")->setValue(40);
    QCOMPARE(harmony(panel, "mAnalogousLeft")->colour().hue(), 100);
    QCOMPARE(harmony(panel, "mAnalogousRight")->colour().hue(), 20);
    QCOMPARE(harmony(panel, "mSplitLeft")->colour().hue(), 200);
    QCOMPARE(harmony(panel, "mSplitRight")->colour().hue(), 280);
    QCOMPARE(harmony(panel, "mComplement")->colour().hue(), 240);
    QVERIFY(selected.isEmpty());
}

void TestColourCalculator::lightnessStep()
{
    ColourCalculator panel;
    // A slider value of 1000 gives a lightness step of 0.5 on every harmony widget, as the
    // mSplitRight check shows.
    slider(panel, "mSatVal")->setValue(1000);
    const QColor colour = QColor::fromHslF(0.5, 0.8, 0.7);
    ColourLightDarkWidget *base = harmony(panel, "mBase");
    QCOMPARE(base->lightness(), 0.5);
    base->setColour(colour);
    // With lightness 0.7 and step 0.5, the light colour's 1.2 is held at 1.0 and the dark colour's
    // is 0.7 - 0.5 = 0.2.
    QCOMPARE(base->lightColour().lightnessF(), 1.0);
    QVERIFY(qAbs(base->darkColour().lightnessF() - 0.2) < 1e-3);
    QCOMPARE(harmony(panel, "mSplitRight")->lightness(), 0.5);
}

void TestColourCalculator::settingsRoundTrip()
{
    {
        // The panel lives only inside this block, so the checks below read what it left in the
        // settings once it was gone.
        ShownPanel panel;
        panel.colorPicked(QColor(Qt::magenta));
        QTest::mouseClick(current(panel), Qt::LeftButton, {}, QPoint(current(panel)->width() / 2, 5));
        swatch(panel, "mSwatch06")->setColour(QColor(1, 2, 3));
        slider(panel, "mHueVal")->setValue(25);
        slider(panel, "mSatVal")->setValue(300);
    }
    QSettings settings;
    QCOMPARE(readColourSetting(settings, QStringLiteral("ColourHarmony/Base"), QColor()), QColor(Qt::magenta));
    QCOMPARE(settings.value(QStringLiteral("ColourHarmony/HueVal")).toInt(), 25);
    QCOMPARE(settings.value(QStringLiteral("ColourHarmony/LumVal")).toInt(), 300);
    ColourCalculator panel;
    QCOMPARE(harmony(panel, "mBase")->colour(), QColor(Qt::magenta));
    // The opacity stays in the settings but starts opaque.
    QCOMPARE(panel.colour(), QColor(Qt::magenta));
    QCOMPARE(swatch(panel, "mSwatch06")->colour(), QColor(1, 2, 3));
    QCOMPARE(slider(panel, "mHueVal")->value(), 25);
    // Magenta's hue 300 plus the stored angle 25 gives analogous left 325.
    QCOMPARE(harmony(panel, "mAnalogousLeft")->colour().hue(), (300 + 25) % 360);
    // A stored slider value of 300 gives a step of 0.15.
    QCOMPARE(harmony(panel, "mBase")->lightness(), 0.15);
}

void TestColourCalculator::storedLightnessStep_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<double>("step");
    // A stored 100 gives the default step 0.1, while 400 gives 0.2.
    QTest::newRow("the slider's own value") << 100 << 0.1;
    QTest::newRow("another value") << 400 << 0.2;
}

void TestColourCalculator::storedLightnessStep()
{
    QFETCH(int, stored);
    QFETCH(double, step);
    QSettings().setValue(QStringLiteral("ColourHarmony/LumVal"), stored);
    ColourCalculator panel;
    QCOMPARE(harmony(panel, "mComplement")->lightness(), step);
}

void TestColourCalculator::opacityDrag_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("alpha");
    // The press is at the middle, then the move sets the opacity from x across 400 pixels: alpha =
    // 255 * (400 - x) / 400, so x = 100 gives 191. Positions past either edge are held at 255 or
    // 0.
    QTest::newRow("left edge") << 0 << 255;
    QTest::newRow("quarter") << 100 << 191;
    QTest::newRow("beyond the right edge") << 500 << 0;
    QTest::newRow("beyond the left edge") << -50 << 255;
}

void TestColourCalculator::opacityDrag()
{
    QFETCH(int, x);
    QFETCH(int, alpha);
    ColourAlphaSwatch swatch;
    swatch.resize(400, 32);
    swatch.setColour(QColor(Qt::red));
    QSignalSpy updated(&swatch, &ColourAlphaSwatch::colorUpdated);
    QTest::mousePress(&swatch, Qt::LeftButton, {}, QPoint(200, 5));
    // The move is sent as a QMouseEvent so it carries the held left button.
    QMouseEvent move(QEvent::MouseMove, QPoint(x, 5), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&swatch, &move);
    QCOMPARE(swatch.colour().alpha(), alpha);
    QTest::mouseRelease(&swatch, Qt::LeftButton, {}, QPoint(x, 5));
    // Press, move and release together give two colorUpdated emissions, the last carrying red with
    // the dragged alpha.
    QCOMPARE(updated.count(), 2);
    QCOMPARE(lastColour(updated).rgba(), qRgba(255, 0, 0, alpha));
    // The marker maps alpha back to a pixel with integer division: alpha 191 gives 400 * 64 / 255
    // = 100, and alpha 0 gives 400.
    QCOMPARE(swatch.markerPosition(), 400 * (255 - alpha) / 255);
}

void TestColourCalculator::opacitySwatchPaintsGradient()
{
    ColourAlphaSwatch swatch;
    // Without a frame the grabbed image's pixels line up with the gradient across the 256-pixel
    // width.
    swatch.setFrameShape(QFrame::NoFrame);
    swatch.resize(256, 16);
    swatch.setColour(QColor(Qt::red));
    const QImage image = swatch.grab().toImage();
    // Opaque red on the left; towards the right the checkerboard shows.
    QCOMPARE(QColor(image.pixel(2, 4)).red(), 255);
    QVERIFY(QColor(image.pixel(2, 4)).green() < 12);
    const QColor right = image.pixel(250, 4);
    QVERIFY2(right.green() > 120 && right.red() < 160, qPrintable(right.name()));
}

void TestColourCalculator::opacitySwatchDialog()
{
    ShownPanel panel;
    QSignalSpy selected(&panel, &ColourCalculator::colorSelected);
    ColourAlphaSwatch *swatch = current(panel);
    QColor offered;
    bool alphaShown = false;
    answerColourDialog(QColor(10, 200, 30, 64), &offered, &alphaShown);
    // The first click of the double-click at a quarter of the width already sets alpha 191, so the
    // dialog is offered yellow with that alpha and is opened with its alpha channel shown. The
    // answer's alpha 64 must reach the signal, the base and the current colour.
    QTest::mouseDClick(swatch, Qt::LeftButton, {}, QPoint(swatch->width() / 4, 5));
    QVERIFY(alphaShown);
    QCOMPARE(offered.rgba(), qRgba(255, 255, 0, 191));
    QCOMPARE(lastColour(selected), QColor(10, 200, 30, 64));
    QCOMPARE(harmony(panel, "mBase")->colour(), QColor(10, 200, 30, 64));
    QCOMPARE(panel.colour(), QColor(10, 200, 30, 64));
}

void TestColourCalculator::colourPath_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QColor>("expected");
    // Integers are read on the 0 to 255 scale and doubles on the 0 to 1 scale, each clamped into
    // range; a wrong count, text, NaN or an infinite channel gives no colour and no signal.
    QTest::newRow("ints") << QVariantList{255, 0, 0} << QColor(255, 0, 0);
    QTest::newRow("doubles") << QVariantList{0.0, 0.0, 1.0} << QColor(0, 0, 255);
    QTest::newRow("ints out of range") << QVariantList{300, -5, 128} << QColor(255, 0, 128);
    QTest::newRow("doubles out of range") << QVariantList{1.5, -0.5, 0.5} << QColor::fromRgbF(1, 0, 0.5);
    QTest::newRow("two values") << QVariantList{255, 0} << QColor();
    QTest::newRow("text") << QVariantList{QStringLiteral("red"), 0, 0} << QColor();
    QTest::newRow("not a number") << QVariantList{qQNaN(), 0.0, 0.0} << QColor();
    QTest::newRow("infinite channel") << QVariantList{0.5, qInf(), 0.0} << QColor();
}

void TestColourCalculator::colourPath()
{
    QFETCH(QVariantList, values);
    QFETCH(QColor, expected);
    ColourCalculator panel;
    QSignalSpy selected(&panel, &ColourCalculator::colorSelected);
    // Values arrive through the application's control path, not a widget, so only colorSelected
    // changes.
    App::instance()->controlInput(QStringLiteral("/colour"), values);
    QCOMPARE(selected.isEmpty(), !expected.isValid());
    if (expected.isValid())
        QCOMPARE(lastColour(selected), expected);
    // Control values leave the harmony and the current colour alone.
    QCOMPARE(harmony(panel, "mBase")->colour(), QColor(Qt::yellow));
    QCOMPARE(panel.colour(), QColor(Qt::yellow));
}

void TestColourCalculator::brightnessPath_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<int>("lightness");
    // The value sets the HSL lightness of the picked colour while keeping hue 200 and saturation
    // 150: 0.5 gives 127, values outside 0 to 1 are clamped, and -1 marks the rows that must
    // select nothing.
    QTest::newRow("half") << QVariantList{0.5} << 127;
    QTest::newRow("full") << QVariantList{1.0} << 255;
    QTest::newRow("above the range") << QVariantList{3.0} << 255;
    QTest::newRow("below the range") << QVariantList{-1.0} << 0;
    QTest::newRow("two values") << QVariantList{0.5, 0.5} << -1;
    QTest::newRow("not a number") << QVariantList{qQNaN()} << -1;
}

void TestColourCalculator::brightnessPath()
{
    QFETCH(QVariantList, values);
    QFETCH(int, lightness);
    ColourCalculator panel;
    panel.colorPicked(QColor::fromHsv(200, 150, 255));
    QSignalSpy selected(&panel, &ColourCalculator::colorSelected);
    App::instance()->controlInput(QStringLiteral("/colour/brightness"), values);
    QCOMPARE(selected.isEmpty(), lightness < 0);
    if (lightness >= 0)
        QCOMPARE(lastColour(selected), QColor::fromHsl(200, 150, lightness, 255));
}

QUENWICK_TEST_MAIN(TestColourCalculator)
#include "tst_colourcalculator.moc"
