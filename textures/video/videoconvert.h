#ifndef VIDEOCONVERT_H
#define VIDEOCONVERT_H

#include "app/pooltasks.h"
#include "pictureorientation.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
class FileDraft;

// Converts a video that FFmpeg reads into a DXT video file: every picture of
// the video stream, turned upright as the stream says, becomes an RGBA
// picture of whole 4 x 4 blocks (the padding transparent black), compressed
// with libsquish and appended to the file. One thread decodes the pictures
// and writes them in order, while the pictures before are scaled and shaped,
// one a thread, and compressed in bands on all cores, the oldest picture's
// first. Progress goes out through updatePosition, and a line on standard
// output for each picture written. All of it runs at the lowest scheduling
// priority (ThreadPriority), yielding to the output: on the calling thread
// when that is lowered already, else on a thread of its own while the caller
// waits.
class VideoConvert : public QObject
{
    Q_OBJECT

public:
    // The source is opened by the first convert, on the thread that
    // converts; a source that fails to open leaves the converter inert
    // (failed), and its convert writes nothing.
    explicit VideoConvert(const QString &sourceFile, QObject *parent = nullptr);
    ~VideoConvert() override;

    // Writes outFile with the source's pictures at fps frames per second (the
    // source's own rate when 0 or less), compressed with the file format's
    // flags. True when the file was written with at least one frame, also
    // after an abort or a decode error part of the way; otherwise the reason
    // is in errorString and any file already at outFile is left as it was.
    Q_INVOKABLE bool convert(const QString &outFile, double fps, int flags);

    bool failed() const { return mFailed; }
    Q_INVOKABLE QString errorString() const { return mError; }
    // The picture size, as shown, and the pictures delivered so far.
    QSize size() const { return mSize; }
    int frameCount() const { return mFrameCount; }
    // Threads that compress pictures (all cores unless set).
    void setThreads(int count) { mThreads = qMax(1, count); }

signals:
    // For each packet read that carries a byte position: the source's size
    // in bytes and that position; sent from the converting thread.
    void updatePosition(qint64 total, qint64 position);

public slots:
    // Stops the conversion at once (Cancel): no packet is read and no band of
    // blocks is begun any more; the pictures finished before stay a playable
    // file, and the log says how many it holds.
    void abortConvert();
    // The same, for a quit.
    void cutConvert();

private:
    // Why the conversion was stopped, if it was.
    enum class Stop
    {
        None,
        Cancel,
        Quit
    };

    bool stopped() const { return mStop != Stop::None; }
    void open();
    // The picture size as shown, once the orientation is known.
    bool settleSize();
    // The orientation a first picture's EXIF gives, when the stream told none.
    void readPictureOrientation();
    // The pictures the stream says it holds (exact), or that its length at
    // its rate gives; 0 when it says neither.
    qint64 statedFrames(bool *exact) const;
    void logStop(const QString &outFile) const;
    void fail(const QString &message);
    // convert, on a lowered thread.
    bool convertHere(const QString &outFile, double fps, int flags);
    quint16 frameRateField(double fps);
    bool readFrame();
    bool writeFrames(FileDraft &file, int flags, const QString &sourceName, PoolTasks::Finishing &finishing);

    QString mSourceFile;
    qint64 mFileSize = 0;
    AVFormatContext *mFormat = nullptr;
    AVCodecContext *mCodec = nullptr;
    AVFrame *mFrame = nullptr;
    AVPacket *mPacket = nullptr;
    int mVideoIndex = -1;
    // How the pictures are turned upright; mSize is theirs so turned.
    PictureOrientation mOrientation;
    bool mOrientationSettled = false;
    QSize mSize;
    // A picture decoded ahead, in mFrame, not yet taken by the conversion.
    bool mHeld = false;
    int mFrameCount = 0;
    qint64 mLastPos = 0;
    bool mDraining = false;
    bool mFailed = false;
    // Set by the GUI thread while the conversion runs on another.
    std::atomic<Stop> mStop{Stop::None};
    int mThreads;
    QString mError;
};

#endif // VIDEOCONVERT_H
