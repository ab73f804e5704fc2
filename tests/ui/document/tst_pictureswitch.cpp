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
#include "picture/render/graphicsviewport.h"
#include "picture/tools/shapes/toolquad.h"
#include "process/preloadeddrive.h"
#include "testenvironment.h"
#include "textures/texture.h"
#include "ui/document/picturedocument.h"
#include "ui/document/picturefile.h"
#include "ui/mainwindow.h"
#include "ui/outputcontrol.h"

#include "x11/xerrortrap.h"

#include <QDir>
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
// while a film is still opening. Once the hold's bound passed, a shape whose
// film still opens shows what lies beneath it until the film comes; films
// the new picture shares with the one before stay open across the switch.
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
    void sharedFilmsStayOpen_data();
    void sharedFilmsStayOpen();
    void filmStillOpeningAfterTheHoldShowsWhatLiesBeneath();

private:
    // One quad of a picture: its colour and, unless empty, its film.
    struct Quad
    {
        QRectF rect;
        QColor colour;
        QString film;
    };
    static void savePicture(const QList<Quad> &quads, const QString &file);
    // A picture of one yellow quad a film, side by side.
    static void saveShow(const QStringList &films, const QString &file);

    TestMedia mMedia;
    QStringList mFilms;
    // The show, and one whose first film is missing.
    QString mShow;
    QString mShowMissingFirst;
    // Copies of the show's films, each one quad to the left of its own.
    QString mShowOther;
    // The show's first film, the other quads with copies of the others.
    QString mShowSharing;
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

// Film i as the yellow brush shows it: its blue is taken away.
QColor throughBrush(int i)
{
    return QColor(FilmColours[i].red(), FilmColours[i].green(), 0);
}

// The film whose colour through the brush the pixel is nearest.
int nearestFilm(QRgb pixel)
{
    int nearest = 0;
    int best = INT_MAX;
    for (int i = 0; i < Films; ++i) {
        const QColor film = throughBrush(i);
        const int distance =
            qAbs(qRed(pixel) - film.red()) + qAbs(qGreen(pixel) - film.green()) + qAbs(qBlue(pixel) - film.blue());
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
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
        // The colour at the middle of each quad.
        QVector<QRgb> middles;
        // The output held the picture before.
        bool held = false;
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
        const auto pixel = [&](const QPointF &p) {
            return QRgb(XGetPixel(image, int(p.x() * attributes.width), int(p.y() * attributes.height)));
        };
        const QVector<Look> looks = quadLooks(pixel);
        QVector<QRgb> middles;
        for (int i = 0; i < Films; ++i)
            middles << pixel(quadRect(i).center());
        XDestroyImage(image);
        if (!trap.failed())
            mFrames << Frame{App::wallClock(), looks, filmsOpening(mWindow), middles,
                             output->firstViewport()->isHeld()};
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

// The time of the first frame from `first` on that `shows`; -1 when none does.
qint64 firstShowing(const QList<OutputFrames::Frame> &frames, int first,
                    const std::function<bool(const OutputFrames::Frame &)> &shows)
{
    const auto found = std::find_if(frames.begin() + first, frames.end(), shows);
    return found == frames.end() ? -1 : found->time;
}

// Whether each quad shows the film of the quad to its right (mShowOther).
bool showsOther(const OutputFrames::Frame &frame)
{
    for (int i = 0; i < Films; ++i) {
        if (nearestFilm(frame.middles.at(i)) != (i + 1) % Films)
            return false;
    }
    return true;
}

// The texture of each shape of the picture, by its film's file.
QHash<QString, QWeakPointer<Texture>> texturesByFile(const MainWindow &window)
{
    QHash<QString, QWeakPointer<Texture>> textures;
    for (const QSharedPointer<Tool> &shape : shapes(window)) {
        if (const QSharedPointer<Texture> texture = shape->brush().texture1())
            textures.insert(texture->name(), texture);
    }
    return textures;
}

} // namespace

void TestPictureSwitch::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    QSettings().setValue("FirstRun", false);
    QStringList &films = mFilms;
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

    // Copies of the films, in other files: the quad of each shows the film
    // of the one to its right. And the first film with copies of the others.
    QVERIFY(QDir(folder).mkpath(QStringLiteral("copies")));
    QStringList copies;
    for (int i = 0; i < Films; ++i) {
        copies << QStringLiteral("%1/copies/film%2.mp4").arg(folder).arg(i);
        QVERIFY(QFile::copy(films.at(i), copies.last()));
    }
    mShowOther = folder + QStringLiteral("/other.qnk");
    saveShow(copies.mid(1) + copies.mid(0, 1), mShowOther);
    QVERIFY(!QTest::currentTestFailed());
    mShowSharing = folder + QStringLiteral("/sharing.qnk");
    saveShow(films.mid(0, 1) + copies.mid(1), mShowSharing);
    QVERIFY(!QTest::currentTestFailed());
}

void TestPictureSwitch::savePicture(const QList<Quad> &quads, const QString &file)
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    auto *panel = window.findChild<TextureWidget *>(QStringLiteral("mTextureWidget"));
    const QSharedPointer<LayerBase> layer = App::instance()->currentLayer().dynamicCast<LayerBase>();
    QVERIFY(panel && layer);
    for (const Quad &each : quads) {
        if (each.film.isEmpty())
            panel->on_mButtonClear_clicked();
        else
            pick(*panel, opened(window.addTexture(each.film)));
        Brush brush(window.brush());
        brush.detach();
        brush.setColor1(each.colour);
        QCOMPARE(brush.texture1().isNull(), each.film.isEmpty());
        auto quad = QSharedPointer<ToolQuad>::create(brush);
        InputFeeder feeder(quad, false);
        feeder.play({{each.rect.topLeft(), 1}, {each.rect.bottomRight(), 1}, {each.rect.bottomRight(), 0}});
        layer->addTool(quad.staticCast<Tool>());
    }
    panel->clearSelected();
    QVERIFY(PictureFile::save(file, window.pictureParticipants()));
    QCOMPARE(shapes(window).size(), quads.size());
}

void TestPictureSwitch::saveShow(const QStringList &films, const QString &file)
{
    // One yellow quad a film, side by side.
    QList<Quad> quads;
    for (int i = 0; i < Films; ++i)
        quads << Quad{quadRect(i), BrushColour, films.at(i)};
    savePicture(quads, file);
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

    // A show of other files, while it plays: its films close with the
    // shapes that held them, and the new ones open.
    const int first = output.frames().size();
    qint64 replaced = -1;
    QVERIFY(loadAndWait(window, mShowOther, &replaced));
    QVERIFY(waitUntil([&]() { return filmsThere(window) && output.frames().size() > first + 2; }, 120000));
    QVERIFY2(waitUntil([&]() { return !output.frames().isEmpty() && showsOther(output.frames().last()); }, 60000),
             qPrintable(output.latest()));
    // The output showed the show before, then the new one, with nothing between.
    const QString off = offFrame(output.frames(), first, replaced, Look::Film);
    QVERIFY2(off.isEmpty(), qPrintable(off));
    // The switch was seen: ticks came while the films opened.
    QVERIFY(framesWhileOpening(output.frames(), first) >= 1);
    // The new picture came with its films, not at the hold's bound: within
    // about a second of the tick that found them all there.
    const qint64 arrived = firstShowing(
        output.frames(), first, [replaced](const auto &frame) { return frame.time > replaced && !frame.opening; });
    const qint64 shown = firstShowing(output.frames(), first, showsOther);
    QVERIFY(arrived >= 0 && shown >= 0);
    if (arrived - replaced > OutputControl::PictureHoldMs - 2000)
        QSKIP("The films took almost the whole hold to open: the hold's own end could not be told apart");
    QVERIFY2(shown - arrived <= 1000,
             qPrintable(QStringLiteral("the films were there %1 ms after the picture was "
                                       "read, the output showed them %2 ms after")
                            .arg(arrived - replaced)
                            .arg(shown - replaced)));
}

void TestPictureSwitch::startPictureShowsBlackUntilItsFilms_data()
{
    QTest::addColumn<bool>("readFirst");
    QTest::addColumn<bool>("openedFirst");
    // As the program does with a picture named on the command line.
    QTest::newRow("named at the start") << false << false;
    // The picture is read while the output is not yet open (the welcome
    // dialog was up): the output opens on it.
    QTest::newRow("read before the output opens") << true << false;
    // Its films opened too, while no window of the program was open (the
    // windows of the tests before went): each opening made its OpenGL
    // storage then.
    QTest::newRow("opened before the output opens") << true << true;
}

void TestPictureSwitch::startPictureShowsBlackUntilItsFilms()
{
    QFETCH(bool, readFirst);
    QFETCH(bool, openedFirst);
    MainWindow window;
    OutputFrames output(window);
    qint64 replaced = -1;
    QSignalSpy ended(window.picture(), &PictureDocument::loadFinished);
    connect(window.picture(), &PictureDocument::loadFinished, this, [&replaced]() { replaced = App::wallClock(); });
    if (readFirst)
        QVERIFY(loadAndWait(window, mShow));
    else
        window.setLoadFileName(mShow);
    if (openedFirst)
        QVERIFY(waitUntil([&]() { return filmsThere(window); }, 120000));
    QVERIFY(openOutputs(window));
    QVERIFY(ended.count() > 0 || ended.wait(60000));
    QVERIFY(ended.first().at(1).toBool());
    QVERIFY(waitUntil([&]() { return filmsThere(window) && output.frames().size() > 2; }, 120000));
    QVERIFY2(waitUntil([&]() { return output.latestShows(Look::Film); }, 60000), qPrintable(output.latest()));
    const QString off = offFrame(output.frames(), 0, replaced, Look::Black);
    QVERIFY2(off.isEmpty(), qPrintable(off));
    // Named at the start, the output may open only once a loaded machine has
    // opened the films: then no frame showed the opening, and the row has
    // nothing to judge.
    if (!readFirst && framesWhileOpening(output.frames(), 0) == 0)
        QSKIP("The films opened before the output's first frame.");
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

void TestPictureSwitch::sharedFilmsStayOpen_data()
{
    QTest::addColumn<QString>("show");
    // The files both shows name.
    QTest::addColumn<int>("shared");
    QTest::newRow("the same show again") << mShow << Films;
    QTest::newRow("a show sharing a film") << mShowSharing << 1;
}

void TestPictureSwitch::sharedFilmsStayOpen()
{
    QFETCH(QString, show);
    QFETCH(int, shared);
    MainWindow window;
    QVERIFY(openOutputs(window));
    OutputFrames output(window);
    QVERIFY(loadAndWait(window, mShow));
    QVERIFY2(waitUntil([&]() { return filmsThere(window) && output.latestShows(Look::Film); }, 120000),
             qPrintable(output.latest()));
    const QHash<QString, QWeakPointer<Texture>> before = texturesByFile(window);
    QCOMPARE(before.size(), Films);

    const int first = output.frames().size();
    qint64 replaced = -1;
    QVERIFY(loadAndWait(window, show, &replaced));
    QVERIFY(waitUntil([&]() { return filmsThere(window) && output.frames().size() > first + 2; }, 120000));
    QVERIFY2(waitUntil([&]() { return output.latestShows(Look::Film); }, 60000), qPrintable(output.latest()));
    const QString off = offFrame(output.frames(), first, replaced, Look::Film);
    QVERIFY2(off.isEmpty(), qPrintable(off));
    // The files both name are the very textures open before, and only those.
    const QHash<QString, QWeakPointer<Texture>> after = texturesByFile(window);
    QCOMPARE(after.size(), Films);
    int kept = 0;
    for (auto each = after.begin(); each != after.end(); ++each) {
        if (before.value(each.key()).toStrongRef() == each.value().toStrongRef())
            ++kept;
    }
    QCOMPARE(kept, shared);
    // A picture of files all open already shows at once: nothing held it.
    if (shared == Films) {
        const qint64 shown = firstShowing(
            output.frames(), first, [replaced](const auto &frame) { return frame.time > replaced && !frame.held; });
        QVERIFY(shown >= 0);
        QVERIFY2(shown - replaced <= 1000,
                 qPrintable(QStringLiteral("shown %1 ms after the picture was read").arg(shown - replaced)));
    }
}

void TestPictureSwitch::filmStillOpeningAfterTheHoldShowsWhatLiesBeneath()
{
    PreloadedDrive drive;
    if (!drive.isPreloaded())
        QSKIP("Run without the stand-in of a drive that stops answering");
    // The drive answers while the picture is made.
    QVERIFY(drive.prepare());
    const QString hung = drive.filePath(QStringLiteral("hung.mp4"));
    QFile::remove(hung);
    QVERIFY(QFile::copy(mFilms.at(0), hung));
    const QString folder = QFileInfo(mShow).absolutePath();
    const QString gone = folder + QStringLiteral("/gone-later.mp4");
    QFile::remove(gone);
    QVERIFY(QFile::copy(mFilms.at(1), gone));
    // A blue quad over the whole picture; over it the film of the drive, a
    // red quad without texture and a green one whose film is gone.
    const QColor beneath(0, 0, 255);
    const QColor plain(255, 0, 0);
    const QColor missing(0, 255, 0);
    const QString picture = folder + QStringLiteral("/beneath.qnk");
    savePicture({{QRectF(0.01, 0.1, 0.98, 0.8), beneath, QString()},
                 {quadRect(0), BrushColour, hung},
                 {quadRect(1), plain, QString()},
                 {quadRect(2), missing, gone}},
                picture);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(QFile::remove(gone));

    // The drive stops answering: the film stays opening past the hold.
    QVERIFY(drive.stopAnswering());
    MainWindow window;
    QVERIFY(openOutputs(window));
    OutputFrames output(window);
    qint64 replaced = -1;
    QVERIFY(loadAndWait(window, picture, &replaced));
    const auto unheld = [&]() {
        return std::count_if(output.frames().begin(), output.frames().end(),
                             [](const auto &frame) { return !frame.held && frame.opening; });
    };
    QVERIFY2(waitUntil([&]() { return unheld() >= 3; }, 120000), qPrintable(output.latest()));
    QVERIFY(filmsOpening(window));
    // The drive answers again: the film comes and shows.
    QVERIFY(drive.answer());
    QVERIFY2(waitUntil(
                 [&]() {
                     return !output.frames().isEmpty() && !output.frames().last().opening
                         && near(output.frames().last().middles.at(0), throughBrush(0));
                 },
                 120000),
             qPrintable(output.latest()));
    for (const OutputFrames::Frame &frame : output.frames()) {
        if (frame.time <= replaced || frame.held)
            continue;
        const QString seen = QStringLiteral("%1 ms after the picture was read: %2 %3 %4, beside them %5")
                                 .arg(frame.time - replaced)
                                 .arg(frame.middles.at(0), 0, 16)
                                 .arg(frame.middles.at(1), 0, 16)
                                 .arg(frame.middles.at(2), 0, 16)
                                 .arg(frame.middles.at(3), 0, 16);
        QVERIFY2(near(frame.middles.at(3), beneath), qPrintable(seen));
        // Beneath the film still opening, never the film's colour alone.
        QVERIFY2(frame.opening ? near(frame.middles.at(0), beneath) : near(frame.middles.at(0), throughBrush(0)),
                 qPrintable(seen));
        QVERIFY2(near(frame.middles.at(1), plain), qPrintable(seen));
        QVERIFY2(near(frame.middles.at(2), missing), qPrintable(seen));
    }
}

QUENWICK_TEST_MAIN(TestPictureSwitch)
#include "tst_pictureswitch.moc"
