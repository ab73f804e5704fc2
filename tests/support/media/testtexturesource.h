#ifndef TESTTEXTURESOURCE_H
#define TESTTEXTURESOURCE_H

#include "interfaces/interfacetexture.h"

// A texture source standing in for a library tile: names its texture after
// its QUuid and is registered with the application while it lives.
class TestTextureSource : public InterfaceTexture
{
public:
    explicit TestTextureSource(const QSharedPointer<Texture> &texture, const QUuid &uuid = QUuid::createUuid());
    ~TestTextureSource() override;

    QSharedPointer<Texture> texture() override { return mTexture; }
    bool hasTexture() const override { return !mTexture.isNull(); }
    QUuid uuid() const override { return mUuid; }

private:
    QSharedPointer<Texture> mTexture;
    QUuid mUuid;
};

#endif // TESTTEXTURESOURCE_H
