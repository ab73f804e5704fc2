#ifndef TEXTURETHUMBNAIL_H
#define TEXTURETHUMBNAIL_H

#include "thumbnail.h"

#include <QImage>
#include <QSharedPointer>
#include <QSize>
#include <QString>

class Texture;

// The tile of one media file of the texture library. It keeps what the
// library shows without opening the file (file name, a small picture, the
// picture size, the volume) and makes the texture (video, GIF or DXT, by the
// file's ending) only when asked. It holds the texture itself only while it
// is the panel's current tile; brushes keep it alive beyond that.
class TextureThumbnail : public Thumbnail
{
    Q_OBJECT

public:
    // A file the user adds: its texture is opened once for the picture and
    // size, then released. Registered when a parent is given.
    TextureThumbnail(const QString &fileName, QWidget *parent);
    // A stored entry: nothing of the file is read.
    TextureThumbnail(const QString &fileName, const QImage &thumbnail, const QSize &size, const QUuid &uuid,
                     const QUuid &md5, QWidget *parent);

    bool isTexture() const override { return true; }
    // Drops the tile's own reference before the plain look.
    void deselect() override;
    // The texture, loaded when nobody holds one; null when the file can't be played.
    QSharedPointer<Texture> texture() override;
    // The texture when somebody holds it; never loads.
    virtual QSharedPointer<Texture> loadedTexture() const;

    // Makes the texture from the file (and hashes the file); false when no
    // kind can play it. A file that is not there is marked missing and logged
    // in the user's words; no decoder is asked.
    bool loadTexture();
    // What the user is told of a file that is not there: its name and folder.
    static QString notFound(const QString &fileName);

    double volume() const;
    void setVolume(double volume);

    QString filePath() const { return mFilePath; }
    QImage thumbnailImage() const { return mThumbnailImage; }
    QSize sourceSize() const { return mSourceSize; }

    // Shows in the tooltip that the file was not found; the entry stays.
    void setMissing(bool missing);
    bool isMissing() const { return mMissing; }

private:
    void setEdge();
    void updateToolTip();

    QSharedPointer<Texture> mStrongTexture;
    QString mFilePath;
    QImage mThumbnailImage;
    QSize mSourceSize;
    double mVolume = 1.0;
    bool mMissing = false;
};

#endif // TEXTURETHUMBNAIL_H
