#ifndef TEXTURETHUMBNAIL_H
#define TEXTURETHUMBNAIL_H

#include "app/files/filestamp.h"
#include "app/files/latestask.h"
#include "textures/textureloader.h"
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
    // A file the user adds: it shows the file's name until the file service
    // has opened its texture once for the picture and size (ready is
    // emitted); the texture is then kept for a pick until letGo. Registered
    // when a parent is given.
    TextureThumbnail(const QString &fileName, QWidget *parent);
    // A stored entry: nothing of the file is read.
    TextureThumbnail(const QString &fileName, const QImage &thumbnail, const QSize &size, const QUuid &uuid,
                     const QUuid &md5, QWidget *parent);
    // An opening not yet begun is called off, and one under way stops; the
    // brushes awaiting it are told that no texture comes.
    ~TextureThumbnail() override;

    bool isTexture() const override { return true; }
    // Drops the tile's own references before the plain look.
    void deselect() override;
    // Drops the texture an opening of the file kept for a pick, so that it
    // goes unless somebody else holds it.
    void letGo();
    // The texture when somebody holds it, else null: then the file service
    // opens the file (unless an opening is under way, or the file failed to
    // open and no pick has found it changed since) and announces the
    // texture (TextureArrivals). No file is touched on this thread.
    QSharedPointer<Texture> texture() override;
    // `then` once texture() gives what the file holds: at once when somebody
    // holds the texture or the file failed, else once the file service has
    // opened it; never when the context went first.
    void whenTextureReady(QObject *context, const std::function<void()> &then) override;
    // The texture when somebody holds it; never loads.
    virtual QSharedPointer<Texture> loadedTexture() const;

    // Has the file service open the texture and holds it once it is ready
    // (until deselected); ready is emitted then. A tile whose file failed to
    // open keeps its reason while the file stays as it was (or stays away):
    // once the file service has looked at the file, ready comes and nothing is
    // opened again.
    void prepareTexture();
    // Has the file service open the texture for the brushes that await it
    // (TextureArrivals), without holding it; nothing when it is alive or
    // opening. A file that is not there is then marked missing and logged.
    // A texture carried across a picture switch is handed to them instead,
    // once the file is known to be as it was opened.
    void openTexture();
    // A picture replaces the one shown: the tile holds its texture, when
    // anybody does, until letCarriedGo, so that the new picture's shapes
    // take it rather than open the file again.
    void carry();
    // Drops the texture carried that no shape of the new picture named;
    // one whose file is being looked at or for stays until the look answers.
    void letCarriedGo();
    // Whether the tile carries a texture nobody took yet.
    bool carries() const { return mCarriedTexture && !opening(); }
    // Takes the texture another tile of the same file carries, as a new
    // entry of the picture that names the file: the other tile gives it up.
    void takeCarried(TextureThumbnail &other);
    // True while the file service opens the file, or looks at a failed one
    // for a pick.
    bool isLoading() const { return mAsk.pending(); }
    // Why the file can't be played; empty when it can or was not tried.
    QString failure() const { return mFailure; }
    // What a texture of the file told of damage it met while playing on;
    // empty when none did.
    QString damage() const { return mDamage; }

    double volume() const;
    void setVolume(double volume);

    QString filePath() const { return mFilePath; }
    // Where the entry's file was found since.
    void setFilePath(const QString &fileName);
    QImage thumbnailImage() const { return mThumbnailImage; }
    QSize sourceSize() const { return mSourceSize; }

    // Shows in the tooltip that the file was not found; the entry stays.
    void setMissing(bool missing);
    bool isMissing() const { return mMissing; }

signals:
    // An opening by the file service has ended, with a texture or a failure.
    void ready(TextureThumbnail *tile);

private slots:
    void takeDamage(const QString &damage);

private:
    void startLoading(int edge);
    // True while the file service opens the file (not a look at its stamp).
    bool opening() const { return mAsk.pending() && mAskOpens; }
    // Takes what an opening made of the file.
    void takeOpened(const TextureLoader::Loaded &loaded);
    // The shapes that name the entry await the carried texture while the file
    // service looks at the file: as it was opened, they take the texture;
    // changed or gone, it is opened again.
    void reuseCarried();
    void updateToolTip();
    // Follows what the texture tells of damage in its file, for kinds that do.
    void watchDamage(Texture *texture);

    QSharedPointer<Texture> mStrongTexture;
    // The texture the last opening made while the tile was not picked: a
    // pick takes it instead of opening the file again.
    QSharedPointer<Texture> mKeptTexture;
    // The texture of the picture replaced, held across the switch (carry).
    QSharedPointer<Texture> mCarriedTexture;
    QString mFilePath;
    QImage mThumbnailImage;
    QSize mSourceSize;
    double mVolume = 1.0;
    bool mMissing = false;
    // The opening under way is to mark the tile missing when the file is not there.
    bool mMarkMissing = false;
    QString mFailure;
    // The file as it was when it was last opened: a failure holds while it
    // stays so.
    FileStamp mOpenedStamp;
    QString mDamage;
    // The opening of the file, or the look at a failed file's stamp for a
    // pick: a newer ask replaces the one before.
    LatestAsk mAsk{this};
    // The latest ask opens the file.
    bool mAskOpens = false;
    // The tile keeps its texture after the opening.
    bool mHold = false;
};

#endif // TEXTURETHUMBNAIL_H
