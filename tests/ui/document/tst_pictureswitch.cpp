#include "app/app.h"
#include "app/events/globaltimer.h"
#include "inputfeeder.h"
#include "media/testmedia.h"
#include "media/texturetiles.h"
#include "openoutputs.h"
#include "panels/layers/layerwidget.h"
#include "panels/library/texturewidget.h"
#include "picture/layers/layer.h"
#include "picture/layers/layerbase.h"
#include "picture/render/graphicsoutput.h"
#include "picture/tools/shapes/toolquad.h"
#include "testenvironment.h"
#include "ui/document/picturedocument.h"
#include "ui/document/picturefile.h"
#include "ui/mainwindow.h"
#include "ui/outputcontrol.h"

#include "x11/xerrortrap.h"

#include <QGuiApplication>
#include <QSignalSpy>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <functional>

// A show of eight films on eight yellow quads. Whenever a picture replaces
// the one shown, the output window keeps what it showed (black at the start)
// until each film of the new picture has its first picture, or is known to
// be missing, and then shows the new picture at once: read back from the
// window after every tick, no frame shows a quad in its brush colour alone
// while a film is still opening.
class TestPictureSwitch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void loadOverAPlayingShowKeepsItsPicture();
    void startPictureShowsBlackUntilItsFilms_data();
    void startPictureShowsBlackUntilItsFilms();
    void missingFilmShowsItsColour();

private:
    // A picture of one yellow quad a film, side by side.
    static void saveShow(const QStringList &films, const QString &file);

    TestMedia mMedia;
    // The show, and one whose first film is missing.
    QString mShow;
    QString mShowMissingFirst;
};

namespace {

const int Films = 8;
const QColor BrushColour(255, 255, 0);
// A solid colour a film: red and green well away from 0 and 255, so that a
// film shown through the yellow brush is neither black nor yellow.
const QColor FilmColours[Films] = {{96, 160, 200},  {160, 96, 200},  {128, 128, 200}, {112, 112, 64},
                                   {176, 128, 200}, {128, 176, 100}, {160, 160, 240}, {112, 144, 200}};
const int Tolerance = 40;

// What a frame of the output shows where a quad lies.
enum class Look
{
    Black,
    // The brush colour alone: the quad without its film.
    Colour,
    Film,
    // Partly one, partly another.
    Mixed
};

bool near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) <= Tolerance && qAbs(qGreen(pixel) - colour.green()) <= Tolerance
        && qAbs(qBlue(pixel) - colour.blue()) <= Tolerance;
}

Look lookOf(QRgb pixel)
{
    if (near(pixel, Qt::black))
        return Look::Black;
    return near(pixel, BrushColour) ? Look::Colour : Look::Film;
}

// The quad of film i, in picture coordinates.
QRectF quadRect(int i)
{
    return QRectF(QPointF(double(i) / Films, 0.25), QPointF(double(i + 1) / Films, 0.75));
}

// What the window shows at a few points inside each quad; `pixel` gives the
// colour at a point of the picture.
QVector<Look> quadLooks(const std::function<QRgb(const QPointF &)> &pixel)
{
    QVector<Look> looks;
    for (int i = 0; i < Films; ++i) {
        const QRectF quad = quadRect(i);
        QVector<Look> points;
        for (const QPointF &at : {QPointF(0.5, 0.5), QPointF(0.25, 0.3), QPointF(0.75, 0.7)})
            points << lookOf(pixel(QPointF(quad.left() + at.x() * quad.width(), quad.top() + at.y() * quad.height())));
        const bool same = std::all_of(points.begin(), points.end(), [&](Look look) { return look == points.first(); });
        looks << (same ? points.first() : Look::Mixed);
    }
    return looks;
}

QString describe(const QVector<Look> &looks)
{
    QString text;
    for (Look look : looks)
        text += QStringLiteral("BCFM").at(int(look));
    return text;
}

QList<QSharedPointer<Tool>> shapes(const MainWindow &window)
{
    QList<QSharedPointer<Tool>> all;
    const LayerWidget *layers = window.findChild<LayerWidget *>();
    for (int id : layers->layerIds()) {
        QList<QSharedPointer<Tool>> list;
        if (const QSharedPointer<Layer> layer = layers->layer(id))
            layer->tools(list);
        all += list;
    }
    return all;
}

// Whether a shape of the picture still waits for its film.
bool filmsOpening(const MainWindow &window)
{
    const QList<QSharedPointer<Tool>> all = shapes(window);
    return std::any_of(all.begin(), all.end(),
                       [](const QSharedPointer<Tool> &shape) { return shape->brush().isAwaitingTexture(); });
}

// Whether the picture's eight shapes are there with their films.
bool filmsThere(const MainWindow &window)
{
    return shapes(window).size() == Films && !filmsOpening(window);
}

// The output window's own pixels after every tick. The X server keeps the
// window's contents apart (redirected), so that what other programs' windows
// on the same display show over it is not read as the window's.
class OutputFrames : public QObject
{
public:
    struct Frame
    {
        qint64 time = 0;
        QVector<Look> looks;
        // A film of the picture was still opening at the tick.
        bool opening = false;
    };

    // After the window's own ticks: connected after it was made.
    explicit OutputFrames(const MainWindow &window)
        : mWindow(window)
        , mDisplay(XOpenDisplay(nullptr))
    {
        connect(App::instance()->globalTimer(), &GlobalTimer::frameEnd, this, [this]() { take(); });
    }
    ~OutputFrames() override
    {
        if (mDisplay)
            XCloseDisplay(mDisplay);
    }

    const QList<Frame> &frames() const { return mFrames; }
    // What the latest frame shows, for a failure's message.
    QString latest() const
    {
        return mFrames.isEmpty()
            ? QStringLiteral("no frame")
            : QStringLiteral("%1 frames, the latest shows %2").arg(mFrames.size()).arg(describe(mFrames.last().looks));
    }
    // Whether the latest frame shows every quad so.
    bool latestShows(Look look) const
    {
        return !mFrames.isEmpty()
            && std::all_of(mFrames.last().looks.begin(), mFrames.last().looks.end(),
                           [look](Look each) { return each == look; });
    }

private:
    void take()
    {
        GraphicsOutput *output = mWindow.graphicsOutput();
        if (!mDisplay || !output || !output->isExposed())
            return;
        const Window window = Window(output->winId());
        // What the window's drawing sent has reached the server.
        QGuiApplication::sync();
        XErrorTrap trap(mDisplay);
        if (window != mRedirected) {
            // The window's own pixels start as what the screen showed there:
            // the next tick draws the window again, and is read from then on.
            XCompositeRedirectWindow(mDisplay, window, CompositeRedirectAutomatic);
            mRedirected = window;
            output->requestFrame();
            return;
        }
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(mDisplay, window, &attributes) || attributes.map_state != IsViewable)
            return;
        XImage *image = XGetImage(mDisplay, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return;
        const QVector<Look> looks = quadLooks([&](const QPointF &p) {
            return QRgb(XGetPixel(image, int(p.x() * attributes.width), int(p.y() * attributes.height)));
        });
        XDestroyImage(image);
        if (!trap.failed())
            mFrames << Frame{App::wallClock(), looks, filmsOpening(mWindow)};
    }

    const MainWindow &mWindow;
    Display *mDisplay = nullptr;
    Window mRedirected = 0;
    QList<Frame> mFrames;
};

// Loads the picture through the window and waits until it is read;
// `loadedAt` gets the wall-clock time it began to replace the picture shown,
// when the output's hold begins.
bool loadAndWait(MainWindow &window, const QString &file, qint64 *loadedAt = nullptr)
{
    QSignalSpy ended(window.picture(), &PictureDocument::loadFinished);
    QMetaObject::Connection timing;
    if (loadedAt)
        timing = QObject::connect(window.picture(), &PictureDocument::pictureReplaced,
                                  [loadedAt]() { *loadedAt = App::wallClock(); });
    const bool loaded = window.loadPainting(file) && ended.wait(60000) && ended.first().at(1).toBool();
    QObject::disconnect(timing);
    return loaded;
}

// Every frame from the first given on shows each quad black, or each with
// its film, but never a quad in its colour alone before the hold could end;
// empty when they do, else what the first that does not shows. Frames before
// `replaced` + the hold may show `before` (the picture replaced) in place of black.
QString offFrame(const QList<OutputFrames::Frame> &frames, int first, qint64 replaced, Look before)
{
    for (int i = first; i < frames.size(); ++i) {
        const OutputFrames::Frame &frame = frames.at(i);
        if (replaced >= 0 && frame.time >= replaced + OutputControl::PictureHoldMs)
            break;
        const Look shown = frame.looks.first();
        const bool whole =
            std::all_of(frame.looks.begin(), frame.looks.end(), [shown](Look look) { return look == shown; });
        if (!whole || (shown != before && shown != Look::Film))
            return QStringLiteral("frame %1 of %2, %3 ms after the picture was read, shows %4 (B: black, C: the brush "
                                  "colour alone, F: the film, M: mixed)")
                .arg(i - first)
                .arg(frames.size() - first)
                .arg(replaced >= 0 ? frame.time - replaced : -1)
                .arg(describe(frame.looks));
    }
    return QString();
}

int framesWhileOpening(const QList<OutputFrames::Frame> &frames, int first)
{
    return int(std::count_if(frames.begin() + first, frames.end(),
                             [](const OutputFrames::Frame &frame) { return frame.opening; }));
}

} // namespace

void TestPictureSwitch::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    QSettings().setValue("FirstRun", false);
    QStringList films;
    for (int i = 0; i < Films; ++i) {
        // Large enough that opening eight takes a while on any machine.
        const QString colour = FilmColours[i].name().mid(1);
        films << mMedia.make(QStringLiteral("film%1.mp4").arg(i),
                             {"-f", "lavfi", "-i", QStringLiteral("color=c=0x%1:s=1280x720:r=25:d=2").arg(colour),
                              "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
        QVERIFY(!films.last().isEmpty());
    }

    const QString folder = QFileInfo(films.first()).absolutePath();
    mShow = folder + QStringLiteral("/show.qnk");
    saveShow(films, mShow);
    QVERIFY(!QTest::currentTestFailed());
    // The same films, but the first one's file is gone once the picture is saved.
    QStringList missing = films;
    missing[0] = folder + QStringLiteral("/gone.mp4");
    QVERIFY(QFile::copy(films.first(), missing.first()));
    mShowMissingFirst = folder + QStringLiteral("/missing.qnk");
    saveShow(missing, mShowMissingFirst);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(QFile::remove(missing.first()));
}

void TestPictureSwitch::saveShow(const QStringList &films, const QString &file)
{
    // One yellow quad a film, side by side.
    MainWindow window;
    QVERIFY(openOutputs(window));
    auto *panel = window.findChild<TextureWidget *>(QStringLiteral("mTextureWidget"));
    const QSharedPointer<LayerBase> layer = App::instance()->currentLayer().dynamicCast<LayerBase>();
    QVERIFY(panel && layer);
    for (int i = 0; i < Films; ++i) {
        pick(*panel, opened(window.addTexture(films.at(i))));
        Brush brush(window.brush());
        brush.detach();
        brush.setColor1(BrushColour);
        QVERIFY(brush.texture1());
        auto quad = QSharedPointer<ToolQuad>::create(brush);
        InputFeeder feeder(quad, false);
        const QRectF rect = quadRect(i);
        feeder.play({{rect.topLeft(), 1}, {rect.bottomRight(), 1}, {rect.bottomRight(), 0}});
        layer->addTool(quad.staticCast<Tool>());
    }
    panel->clearSelected();
    QVERIFY(PictureFile::save(file, window.pictureParticipants()));
    QCOMPARE(shapes(window).size(), Films);
}

void TestPictureSwitch::init()
{
    App::instance()->undoStack()->clear();
}

void TestPictureSwitch::loadOverAPlayingShowKeepsItsPicture()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    OutputFrames output(window);
    QVERIFY(loadAndWait(window, mShow));
    QVERIFY2(waitUntil([&]() { return output.latestShows(Look::Film); }, 120000), qPrintable(output.latest()));

    // The same show again, while it plays: its films close with the shapes
    // that held them, and open again for the new ones.
    const int first = output.frames().size();
    qint64 replaced = -1;
    QVERIFY(loadAndWait(window, mShow, &replaced));
    QVERIFY(waitUntil([&]() { return filmsThere(window) && output.frames().size() > first + 2; }, 120000));
    QVERIFY2(waitUntil([&]() { return output.latestShows(Look::Film); }, 60000), qPrintable(output.latest()));
    // The output showed the show before, then the new one, with nothing between.
    const QString off = offFrame(output.frames(), first, replaced, Look::Film);
    QVERIFY2(off.isEmpty(), qPrintable(off));
    // The switch was seen: ticks came while the films opened.
    QVERIFY(framesWhileOpening(output.frames(), first) >= 1);
}

void TestPictureSwitch::startPictureShowsBlackUntilItsFilms_data()
{
    QTest::addColumn<bool>("readFirst");
    // As the program does with a picture named on the command line.
    QTest::newRow("named at the start") << false;
    // The picture is read while the output is not yet open (the welcome
    // dialog was up): the output opens on it.
    QTest::newRow("read before the output opens") << true;
}

void TestPictureSwitch::startPictureShowsBlackUntilItsFilms()
{
    QFETCH(bool, readFirst);
    MainWindow window;
    OutputFrames output(window);
    qint64 replaced = -1;
    QSignalSpy ended(window.picture(), &PictureDocument::loadFinished);
    connect(window.picture(), &PictureDocument::loadFinished, this, [&replaced]() { replaced = App::wallClock(); });
    if (readFirst)
        QVERIFY(loadAndWait(window, mShow));
    else
        window.setLoadFileName(mShow);
    QVERIFY(openOutputs(window));
    QVERIFY(ended.count() > 0 || ended.wait(60000));
    QVERIFY(ended.first().at(1).toBool());
    QVERIFY(waitUntil([&]() { return filmsThere(window) && output.frames().size() > 2; }, 120000));
    QVERIFY2(waitUntil([&]() { return output.latestShows(Look::Film); }, 60000), qPrintable(output.latest()));
    const QString off = offFrame(output.frames(), 0, replaced, Look::Black);
    QVERIFY2(off.isEmpty(), qPrintable(off));
    if (!readFirst)
        QVERIFY(framesWhileOpening(output.frames(), 0) >= 1);
}

void TestPictureSwitch::missingFilmShowsItsColour()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    OutputFrames output(window);
    qint64 replaced = -1;
    QVERIFY(loadAndWait(window, mShowMissingFirst, &replaced));
    // The first quad shows its colour alone, the others their films, all at once.
    const auto shown = [&output]() {
        const QList<OutputFrames::Frame> &frames = output.frames();
        return !frames.isEmpty() && frames.last().looks.first() == Look::Colour
            && std::all_of(frames.last().looks.begin() + 1, frames.last().looks.end(),
                           [](Look look) { return look == Look::Film; });
    };
    QVERIFY2(waitUntil(shown, 120000), qPrintable(output.latest()));
    for (const OutputFrames::Frame &frame : output.frames()) {
        const bool black =
            std::all_of(frame.looks.begin(), frame.looks.end(), [](Look look) { return look == Look::Black; });
        QVERIFY2(black || frame.time >= replaced + OutputControl::PictureHoldMs
                     || frame.looks == output.frames().last().looks,
                 qPrintable(describe(frame.looks)));
    }
}

QUENWICK_TEST_MAIN(TestPictureSwitch)
#include "tst_pictureswitch.moc"
