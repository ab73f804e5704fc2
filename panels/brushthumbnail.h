#ifndef BRUSHTHUMBNAIL_H
#define BRUSHTHUMBNAIL_H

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
    // An image the user adds: read at once, with a new uuid.
    BrushThumbnail(const QString &fileName, QWidget *parent);
    // A stored entry: the file is read only when the entry has no thumbnail.
    BrushThumbnail(const BrushRecord &entry, QWidget *parent);

    bool isTexture() const override { return false; }
    // The brush image's texture, read from the file again once the previous
    // texture is gone; null when the file can't be read.
    QSharedPointer<Texture> texture() override;

    QString fileName() const { return mFilePath; }
    QSize sourceSize() const { return mSourceSize; }
    QImage thumbnailImage() const { return mThumbnailImage; }
    BrushRecord record() const;
    // Reads the file, resized to power-of-two sides, and its hash.
    bool loadImage();

public slots:
    void deselect() override;

private:
    void makeThumbnail();
    void showImage();

    QSharedPointer<Texture> mStrongTexture;
    QString mFilePath;
    QImage mBrushImage;
    QImage mThumbnailImage;
    QSize mSourceSize;
};

#endif // BRUSHTHUMBNAIL_H
