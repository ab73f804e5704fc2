#ifndef TEXTURESTANDIN_H
#define TEXTURESTANDIN_H

#include "texture.h"

#include <QSharedPointer>
#include <QUuid>

// Stands in for a library entry that a picture names but that could not be
// had when it was read: a media file missing or unreadable, an entry in no
// library. It draws nothing (the shape shows its colour alone), and its
// object name is the entry's uuid, so the brush that holds it writes the
// reference back at the next save and the picture is whole again once the
// media return. One stand-in of a uuid lives while anybody holds it; GUI
// thread only.
class TextureStandIn : public Texture
{
    Q_OBJECT

public:
    // The stand-in of that uuid: the one somebody holds, else a new one.
    static QSharedPointer<Texture> of(const QUuid &uuid);
    // Whether somebody holds the stand-in of that uuid.
    static bool isHeld(const QUuid &uuid);

    ~TextureStandIn() override;

    QSize textureSize() const override { return QSize(); }
    QSize imageSize() const override { return QSize(); }
    const uchar *imageData() const override { return nullptr; }
    int bytesPerLine() const override { return 0; }
    QImage::Format imageFormat() const override { return QImage::Format_Invalid; }
    // Nothing is enabled: the unit stays untextured.
    void bind() override {}
    void release() override {}
    bool isAnimated() const override { return false; }
    QString name() const override { return QString(); }

private:
    explicit TextureStandIn(const QUuid &uuid);

    QUuid mUuid;
};

#endif // TEXTURESTANDIN_H
