#ifndef TEXTUREARRIVALS_H
#define TEXTUREARRIVALS_H

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QUuid>

class Texture;

// Where textures opened on the thread pool are announced as they arrive, by
// the QUuid of the library entry they were opened for. A picture's shapes
// are read while their textures are still opening: a brush that names an
// expected texture takes it from here when it comes, so the output keeps
// drawing meanwhile. GUI thread only.
class TextureArrivals : public QObject
{
    Q_OBJECT

public:
    static TextureArrivals *instance();

    // The entry's texture is being opened; announce() follows.
    void expect(const QUuid &uuid);
    bool isExpected(const QUuid &uuid) const;
    // The opening ended: with the texture, or null when the file could not
    // be played (or the opening was called off).
    void announce(const QUuid &uuid, const QSharedPointer<Texture> &texture);
    // An expectation ends without a texture of its own: another opening of
    // the entry, expected meanwhile, announces it.
    void withdraw(const QUuid &uuid);

signals:
    void arrived(const QUuid &uuid, const QSharedPointer<Texture> &texture);

private:
    // Openings under way by entry; library files may repeat a uuid.
    QHash<QUuid, int> mExpected;
};

#endif // TEXTUREARRIVALS_H
