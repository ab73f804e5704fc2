#include "filmshow.h"
#include "media/testmedia.h"
#include "process/hungfolder.h"
#include "process/programrunner.h"
#include "testenvironment.h"
#include "x11/xerrortrap.h"
#include "x11/xkeyboard.h"

#include <QFile>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <csignal>

// The real program plays a show of eight films; Load Painting then reads a
// show whose one film lies on a share that answers every call after 3 s, so
// that film opens long after the output stopped holding the show before.
// The output never shows a quad in its colour alone: the quad of the film
// still opening shows what lies beneath it until the film comes.
class TestLoadOverSlowShare : public QObject
{
    Q_OBJECT

private slots:
    void slowFilmNeverShowsItsColourAlone();
};

namespace {

const int Films = 8;
const int ShareAnswerMs = 3000;
const QColor BrushColour(255, 255, 0);
// Through the yellow brush a film shows (160, 200, 0): neither black nor yellow.
const QColor FilmColour(160, 200, 220);
const int Tolerance = 40;
const QString OutputTitle = QStringLiteral("Quenwick - Output");

// What the output shows at the middle of a quad.
enum class Look
{
    Black,
    // The brush colour alone: the quad without its film.
    Colour,
    Film
};

bool near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) <= Tolerance && qAbs(qGreen(pixel) - colour.green()) <= Tolerance
        && qAbs(qBlue(pixel) - colour.blue()) <= Tolerance;
}

QRectF quadRect(int i)
{
    return QRectF(QPointF(double(i) / Films, 0.25), QPointF(double(i + 1) / Films, 0.75));
}

// The program's output window, its own pixels read apart from the windows
// over it (redirected), a row across the middle of its quads at a time.
class OutputRow
{
public:
    OutputRow()
        : mDisplay(XOpenDisplay(nullptr))
    {
    }
    ~OutputRow()
    {
        if (mDisplay)
            XCloseDisplay(mDisplay);
    }

    // Once the program shows it.
    bool find()
    {
        if (!mDisplay)
            return false;
        mWindow = ProgramRunner::findWindow(mDisplay, OutputTitle);
        if (!mWindow)
            return false;
        XErrorTrap trap(mDisplay);
        XCompositeRedirectWindow(mDisplay, mWindow, CompositeRedirectAutomatic);
        XSync(mDisplay, False);
        return !trap.failed();
    }

    // The look of each quad now; empty when the window can't be read.
    QVector<Look> looks()
    {
        XErrorTrap trap(mDisplay);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(mDisplay, mWindow, &attributes) || attributes.map_state != IsViewable)
            return {};
        XImage *row =
            XGetImage(mDisplay, mWindow, 0, attributes.height / 2, unsigned(attributes.width), 1, AllPlanes, ZPixmap);
        if (!row)
            return {};
        QVector<Look> looks;
        for (int i = 0; i < Films; ++i) {
            const QRgb pixel = QRgb(XGetPixel(row, int(quadRect(i).center().x() * attributes.width), 0));
            looks << (near(pixel, Qt::black) ? Look::Black : near(pixel, BrushColour) ? Look::Colour : Look::Film);
        }
        XDestroyImage(row);
        return trap.failed() ? QVector<Look>() : looks;
    }

private:
    Display *mDisplay;
    Window mWindow = 0;
};

QString describe(const QVector<Look> &looks)
{
    QString text;
    for (Look look : looks)
        text += QStringLiteral("BCF").at(int(look));
    return text;
}

} // namespace

void TestLoadOverSlowShare::slowFilmNeverShowsItsColourAlone()
{
    if (!TestMedia::available())
        QSKIP("the ffmpeg command is not available");
    XKeyboard keyboard;
    QVERIFY(keyboard.isValid());
    TestMedia media;
    QStringList films;
    for (int i = 0; i < Films; ++i) {
        films << media.make(QStringLiteral("film%1.mp4").arg(i),
                            {"-f", "lavfi", "-i",
                             QStringLiteral("color=c=0x%1:s=320x180:r=25:d=2").arg(FilmColour.name().mid(1)), "-c:v",
                             "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
        QVERIFY(!films.last().isEmpty());
    }
    // The show playing, and the one loaded over it: the same films but the
    // first, whose copy lies on the slow share.
    HungFolder share;
    QVERIFY(share.isValid());
    const QString slowFilm = share.filePath(QStringLiteral("slow.mp4"));
    QVERIFY(QFile::copy(films.first(), slowFilm));
    const QString playing = media.write(QStringLiteral("playing.qnk"), QByteArray());
    const QString loaded = media.write(QStringLiteral("loaded.qnk"), QByteArray());
    QVERIFY(saveFilmShow(films, 0.25, 0.75, BrushColour, playing));
    QVERIFY(saveFilmShow(QStringList{slowFilm} + films.mid(1), 0.25, 0.75, BrushColour, loaded));

    ProgramRunner runner;
    share.answerSlowlyFor(runner.environment(), ShareAnswerMs);
    QVERIFY(runner.start({playing}));
    OutputRow output;
    QTRY_VERIFY_WITH_TIMEOUT(output.find(), ProgramRunner::RunMs);
    QVector<Look> looks;
    const auto allFilms = [&looks]() {
        return looks.size() == Films
            && std::all_of(looks.begin(), looks.end(), [](Look look) { return look == Look::Film; });
    };
    QVERIFY2(QTest::qWaitFor(
                 [&]() {
                     looks = output.looks();
                     return allFilms();
                 },
                 ProgramRunner::RunMs),
             qPrintable(describe(looks)));

    // File > Load Painting... with the show's name typed into its dialog.
    const QString unfocused = keyboard.focusMainWindow(runner, playing);
    QVERIFY2(unfocused.isEmpty(), qPrintable(unfocused));
    keyboard.control('o');
    QTRY_VERIFY_WITH_TIMEOUT(keyboard.focus(QStringLiteral("Load Picture...")), 20000);
    keyboard.type(loaded);
    // Every look read until the slow film has come and shows: the output
    // shows the show before, then the new one, the slow film's quad black
    // until its film arrives, and no quad ever in its colour alone.
    const QString arrivedLine = QStringLiteral("Texture opened: %1").arg(slowFilm);
    bool arrived = false;
    int reads = 0;
    int slowQuadEmpty = 0;
    QString colourAlone;
    const bool shown = QTest::qWaitFor(
        [&]() {
            looks = output.looks();
            ++reads;
            if (looks.contains(Look::Colour) && colourAlone.isEmpty())
                colourAlone = QStringLiteral("read %1 shows %2 (B: black, C: the colour alone, F: the film)")
                                  .arg(reads)
                                  .arg(describe(looks));
            if (looks.size() == Films && looks.first() == Look::Black)
                ++slowQuadEmpty;
            arrived = arrived || runner.logLines().filter(arrivedLine).size() > 0;
            return arrived && allFilms();
        },
        10 * ProgramRunner::RunMs);
    qInfo().noquote() << QStringLiteral("%1 reads, the slow film's quad black in %2").arg(reads).arg(slowQuadEmpty);
    QVERIFY2(colourAlone.isEmpty(), qPrintable(colourAlone));
    QVERIFY2(shown,
             qPrintable(QStringLiteral("the slow film %1; the output shows %2")
                            .arg(arrived ? "came" : "did not come", describe(looks))));
    // The time between the hold's end and the film's arrival was seen.
    QVERIFY(runner.logLines().filter(QStringLiteral("not all of its media arrived")).size() > 0);
    QVERIFY2(slowQuadEmpty > 0, qPrintable(QString::number(reads)));
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit(ProgramRunner::RunMs));
    QCOMPARE(runner.exitCode(), 0);
}

QUENWICK_TEST_MAIN(TestLoadOverSlowShare)
#include "tst_loadoverslowshare.moc"
