/*
 * Drives the output window for the Output menu. create() builds a GraphicsOutput and takes its
 * first viewport. show() moves it to a screen other than the primary one and starts the global
 * timer. close() stops the timer and forgets the window, while mOutputOwner keeps it until
 * deleteWindow(). The size, screen, full-screen and on-top handlers do nothing while mOutput is
 * null. A picture hold and a status-bar notice each run on a wall-clock deadline: holdPicture()
 * sets mHoldUntil and endHoldWhenReady() clears it each tick, while showNotice() sets mNoticeUntil
 * for noticeShowing().
 */
#include "outputcontrol.h"

#include "app/app.h"
#include "app/files/filedraft.h"
#include "panels/files/filedialog.h"
#include "panels/library/loadfolder.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>

namespace {

// Where the last image was saved.
const QString ImageFolderKey = QStringLiteral("ImageSaveDir");

// How long a notice in the status bar holds off the statistics line.
const qint64 NoticeMs = 5000;
// True once the user has declined the full-screen notice.
const char *const FullScreenMessageKey = "FullScreenMessage";

} // namespace

// The image-file question defaults to the file dialog; setImageFileQuestion() can replace it
// later.
OutputControl::OutputControl(QWidget *window, QStatusBar *statusBar)
    : QObject(window)
    , mWindow(window)
    , mStatusBar(statusBar)
    , mImageFileQuestion([window](const QString &suggestion) {
        // The suggestion is split so the dialog opens in its folder with its name filled in, e.g.
        // "/pics/a.png" opens "/pics" with "a.png".
        const QFileInfo suggested(suggestion);
        return FileDialog::getSaveFileName(window, tr("Save Image..."), suggested.path(), suggested.fileName(),
                                           tr("Image Files (*.png *.jpg *.bmp)"));
    })
    , mImageFolder(this, ImageFolderKey, {QStandardPaths::PicturesLocation})
{
    // What a Save Image cut short left where the last image was saved.
    FileDraft::removeDraftsLater(QSettings().value(ImageFolderKey).toString());
}

// A second call deletes nothing, as deleteWindow() leaves mOutputOwner null.
OutputControl::~OutputControl()
{
    deleteWindow();
}

void OutputControl::deleteWindow()
{
    // Deletes through mOutputOwner rather than mOutput, because close() has already nulled mOutput
    // but not the owner.
    delete mOutputOwner;
    mOutputOwner = nullptr;
    mOutput = nullptr;
    mViewport = nullptr;
}

QList<QAction *> OutputControl::setUpSetSizeMenu(QMenu *menu)
{
    // Null entries become separators, so these ten entries give eight actions in groups of four,
    // two and two.
    static const char *const sizes[] = {"320x240", "640x480", "800x600", "1024x768", nullptr,
                                        "720x480", "720x576", nullptr,   "1280x720", "1920x1080"};
    QList<QAction *> entries;
    for (const char *size : sizes) {
        if (size)
            entries.append(menu->addAction(QLatin1String(size)));
        else
            menu->addSeparator();
    }
    return entries;
}

void OutputControl::setUpScreenActions(const QList<QAction *> &actions)
{
    mScreenActions = actions;
    // Screens added or removed later re-run updateScreenActions, so the enabled actions follow the
    // current screen count.
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    connect(gui, &QGuiApplication::screenAdded, this, &OutputControl::updateScreenActions);
    connect(gui, &QGuiApplication::screenRemoved, this, &OutputControl::updateScreenActions);
}

GraphicsOutput *OutputControl::create()
{
    mOutput = new GraphicsOutput();
    // Kept apart from mOutput because close() clears mOutput but the window must still be deleted
    // in deleteWindow().
    mOutputOwner = mOutput;
    mViewport = mOutput->firstViewport();
    // A picture read before the output opened waits for its media there too.
    mOutput->setHeld(pictureHeld());
    // Closed by the user, the window goes, not the show: a dark projector
    // would look like a crash, so the status bar says how it comes back.
    connect(mOutput, &QWindow::visibleChanged, this, [this](bool visible) {
        // close() nulls mOutput before closing the window, so only a window the user closes while
        // it is still current posts the notice.
        if (!visible && mOutput)
            showNotice(tr("The output window is closed; the show goes on. Output > Set Size or Full Screen shows "
                          "it again."));
    });
    return mOutput;
}

void OutputControl::show()
{
    // Refreshes the enabled screen actions before the output picks its screen.
    updateScreenActions();
    const QList<QScreen *> screens = QGuiApplication::screens();
    // With screens [primary, projector] the output goes to index 1; with a single screen nothing
    // is sent.
    for (int screen = 0; screen < screens.size(); ++screen) {
        if (screens.at(screen) != QGuiApplication::primaryScreen()) {
            mOutput->sendToScreen(screen);
            break;
        }
    }
    mOutput->show();
    App::instance()->startGlobalTimer(-1);
}

void OutputControl::close()
{
    if (!mOutput)
        return;
    // No tick may reach a forgotten output.
    App::instance()->stopGlobalTimer();
    // mOutput and mViewport are cleared before output->close(), so the visibleChanged handler run
    // by the close already sees no output.
    GraphicsOutput *output = mOutput;
    mOutput = nullptr;
    mViewport = nullptr;
    output->close();
}

void OutputControl::setOutputSize(const QString &text)
{
    if (!mOutput)
        return;
    // For "1024x768" the parts are "1024" and "768"; text without exactly one 'x', or with a
    // non-numeric part, leaves the size as it was.
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2)
        return;
    bool widthOk = false;
    bool heightOk = false;
    const int width = parts.first().toInt(&widthOk);
    const int height = parts.last().toInt(&heightOk);
    if (!widthOk || !heightOk)
        return;
    // Showing first brings back a window the user closed.
    mOutput->show();
    mOutput->resize(width, height);
}

void OutputControl::setTimeStep(qint64 stepMs)
{
    App *app = App::instance();
    app->setGlobalTimeStep(stepMs);
    app->startGlobalTimer(-1);
}

void OutputControl::sendToScreen(int screen)
{
    if (mOutput)
        mOutput->sendToScreen(screen);
}

void OutputControl::updateScreenActions()
{
    const int count = QGuiApplication::screens().size();
    // Action i stands for screen i: with three actions and two screens, actions 0 and 1 are
    // enabled and action 2 is disabled.
    for (int screen = 0; screen < mScreenActions.size(); ++screen)
        mScreenActions.at(screen)->setEnabled(screen < count);
}

void OutputControl::setFullScreen(bool on)
{
    if (!mOutput)
        return;
    mOutput->fullScreen(on);
    if (on)
        showFullScreenNotice();
}

void OutputControl::showFullScreenNotice()
{
    QSettings settings;
    // The key defaults to false, so the notice shows until the user answers No once.
    if (settings.value(QLatin1String(FullScreenMessageKey), false).toBool())
        return;
    QMessageBox box(QMessageBox::Information, tr("Full Screen Mode"),
                    tr("You have now entered full screen mode.\n\nTo exit: press Alt+Enter or select 'Full Screen' "
                       "from the Output menu\n\nPress 'Yes' to see this message next time\n\nPress 'No' to never "
                       "see this message again"),
                    QMessageBox::Yes | QMessageBox::No, mWindow);
    // Any answer other than No leaves the setting unset, so the notice shows again next time.
    if (box.exec() == QMessageBox::No)
        settings.setValue(QLatin1String(FullScreenMessageKey), true);
    // The output, full screen behind the notice, takes the keyboard back, so
    // the next Alt+Return there switches back.
    if (mOutput && mOutput->isVisible())
        mOutput->requestActivate();
}

void OutputControl::setKeepOnTop(bool on)
{
    if (mOutput)
        mOutput->setFlag(Qt::WindowStaysOnTopHint, on);
}

bool OutputControl::keptOnTop() const
{
    return mOutput && mOutput->flags().testFlag(Qt::WindowStaysOnTopHint);
}

void OutputControl::markToolDecoration()
{
    if (mViewport)
        mViewport->setToolDecorationChanged();
}

void OutputControl::holdPicture()
{
    // Logs only when a hold begins, not when a running one is renewed.
    if (!pictureHeld())
        qDebug() << "The output holds its picture until the new picture's media are there";
    // The new deadline replaces any older one: called at 10000 ms, the hold lasts until 15000 ms
    // at most.
    mHoldUntil = App::wallClock() + PictureHoldMs;
    if (mOutput)
        mOutput->setHeld(true);
}

void OutputControl::endHoldWhenReady(qint64 now)
{
    // Without an output the layers are not synced yet: an output opened
    // later waits as well.
    if (!pictureHeld() || !mViewport)
        return;
    // A root layer that is not a Layer counts as awaiting nothing, so the hold ends on this tick.
    const QSharedPointer<Layer> layers = mViewport->rootLayer().dynamicCast<Layer>();
    const bool awaiting = layers && layers->awaitsTextures();
    // With a hold until 15000, a tick at 12000 that still awaits textures returns here; the first
    // tick at or after 15000 ends the hold anyway.
    if (awaiting && now < mHoldUntil)
        return;
    if (awaiting)
        qInfo() << "The output shows the new picture: not all of its media arrived in" << PictureHoldMs << "ms";
    else
        qDebug() << "The output shows the new picture: its media are there";
    mHoldUntil = 0;
    if (mOutput)
        mOutput->setHeld(false);
}

void OutputControl::showNotice(const QString &text)
{
    // The same NoticeMs times both the status bar's message and mNoticeUntil, so they end
    // together.
    mStatusBar->showMessage(text, int(NoticeMs));
    mNoticeUntil = App::wallClock() + NoticeMs;
}

bool OutputControl::noticeShowing(qint64 now) const
{
    // mNoticeUntil starts at 0, so no notice counts as showing until showNotice() runs.
    return now < mNoticeUntil;
}

void OutputControl::saveImage()
{
    // The timestamp is taken when Save Image is chosen, before any folder is known.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd.hh-mm-ss"));
    mImageFolder.start([this, stamp](const QString &start) {
        // The suggested name joins the start folder given by mImageFolder with a timestamped PNG
        // name.
        const QString fileName = mImageFileQuestion(QDir(start).filePath(QStringLiteral("Quenwick.%1.png").arg(stamp)));
        if (fileName.isEmpty())
            return;
        // The folder is remembered once a name is chosen, before the next tick writes the frame.
        emit screenshotRequested(fileName);
        mImageFolder.remember({fileName});
    });
}
