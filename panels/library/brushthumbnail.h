#ifndef BRUSHTHUMBNAIL_H
#define BRUSHTHUMBNAIL_H

#include "app/files/latestask.h"
#include "thumbnail.h"

#include <QImage>
#include <QSharedPointer>
#include <QSize>

class BrushRecord;

// A brush image of the library: its file, a 50-pixel picture and the image
// resized to power-of-two sides, which it keeps only until its texture is
// made. A dropped brush tile sets a shape's brush image.
class BrushThumbnail : public Thumbnail
{
    Q_OBJECT

public:
    // An image the user adds, with a new uuid: it shows the file's name until
    // the file service has read the image (ready is emitted).
    BrushThumbnail(const QString &fileName, QWidget *parent);
    // A stored entry; nothing of its file is looked at.
    BrushThumbnail(const BrushRecord &entry, QWidget *parent);
    // Tells brushes awaiting the image (openForShapes) that none comes.
    ~BrushThumbnail() override;

    // A library entry's file: the file service reads it when the entry has no
    // thumbnail (its name stands in meanwhile; thumbnailMade follows), else
    // looks whether it is there and hashes it when the entry has no hash.
    void lookAtFile();
    bool isTexture() const override { return false; }
    // The brush image's texture. The file is never read here: while the
    // image is not read yet this is null and the file service reads it
    // (ready follows); null as well when the file can't be read.
    QSharedPointer<Texture> texture() override;
    // True when texture() has nothing to read from the file.
    bool imageReady() const { return hasTexture() || !mBrushImage.isNull(); }
    // Has the file service read the image again when needed; ready is emitted
    // once it is read (at once when nothing needs reading).
    void prepareImage();
    // The shapes that await the entry's texture (the caller expected it
    // with TextureArrivals) get it when the file service has read the image,
    // or at once when it is there; the tile does not hold it.
    void openForShapes();
    bool isLoading() const { return mLoading.pending(); }
    // Why the image can't be read; empty when it can or was not tried.
    QString failure() const { return mFailure; }

    QString fileName() const { return mFilePath; }
    // Where the entry's file was found since.
    void setFileName(const QString &fileName) { mFilePath = fileName; }
    QSize sourceSize() const { return mSourceSize; }
    QImage thumbnailImage() const { return mThumbnailImage; }
    BrushRecord record() const;

public slots:
    void deselect() override;

signals:
    // A reading by the file service has ended, with the image or a failure.
    void ready(BrushThumbnail *tile);
    // The tile has a thumbnail its entry did not have.
    void thumbnailMade(BrushThumbnail *tile);

protected:
    // The image is read while the tile is dragged, for the drop.
    void runDrag(QDrag *drag) override;

private:
    // An image read and resized to power-of-two sides, its hash when asked
    // and its 50-pixel picture; on any thread.
    struct ReadImage
    {
        QImage image;
        QImage thumbnail;
        QUuid md5;
        QString reason;
        bool missing = false;
    };
    static ReadImage readImage(const QString &fileName, bool hash);
    // Keeps what was read; false when the image can't be read.
    bool takeImage(const ReadImage &read);
    // The file service reads the image: first for what the user asked (a
    // Load, a pick, a picture's brushes), after that for the library's own
    // thumbnails. With `whenThere`, a file that is not there is not read,
    // and says nothing.
    void startLoading(FileService::Urgency urgency = FileService::Urgency::User, bool whenThere = false);
    // Reads the image for the user, unless a reading for the user is under
    // way: one for the library's thumbnails is replaced, so that it does not
    // stand in front.
    void readForUser();
    // Takes what a reading made of the file.
    void takeRead(const ReadImage &read);
    // A texture of the image read, which the tile does not hold.
    QSharedPointer<Texture> makeTexture();
    void showImage();

    QSharedPointer<Texture> mStrongTexture;
    QString mFilePath;
    QImage mBrushImage;
    QImage mThumbnailImage;
    QSize mSourceSize;
    QString mFailure;
    // The file was not there when last looked at.
    bool mMissing = false;
    // The reading of the image; a newer one replaces the one before.
    LatestAsk mLoading{this};
    // The reading under way is for the library's own thumbnails.
    bool mReadInBackground = false;
    // Shapes await the texture of the reading under way.
    bool mAnnounce = false;
};

#endif // BRUSHTHUMBNAIL_H
