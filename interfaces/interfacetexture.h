#ifndef INTERFACETEXTURE_H
#define INTERFACETEXTURE_H

#include <QSharedPointer>
#include <QUuid>
#include <QtPlugin>

class Texture;

// The memory one texture source may claim for its pictures, the same on
// every machine and for every kind: a media file's decoded pictures, a
// shared picture's copy and texture. A source that would take more is
// refused with the reason before anything is allocated for it.
constexpr qint64 MediaMemoryBudget = qint64(1) << 30;

// A texture source (a library tile, a shared texture of a plug-in), registered
// with the application under its QUuid.
class InterfaceTexture
{
public:
    virtual ~InterfaceTexture() {}

    // The source's texture, loaded when needed; null when loading fails.
    virtual QSharedPointer<Texture> texture() = 0;
    // Whether the source's texture is alive now; never loads anything.
    virtual bool hasTexture() const = 0;
    virtual QUuid uuid() const = 0;
};

#define InterfaceTexture_iid "com.dorvex.qnk.texture/1.0"
Q_DECLARE_INTERFACE(InterfaceTexture, InterfaceTexture_iid)

#endif // INTERFACETEXTURE_H
