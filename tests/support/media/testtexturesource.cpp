/*
 * Names any texture after the uuid and keeps this source registered with the application from
 * construction to destruction.
 */
#include "testtexturesource.h"

#include "app/app.h"
#include "textures/texture.h"

TestTextureSource::TestTextureSource(const QSharedPointer<Texture> &texture, const QUuid &uuid)
    : mTexture(texture)
    , mUuid(uuid)
{
    if (mTexture)
        mTexture->setObjectName(mUuid.toString());
    App::instance()->registerTexture(this);
}

TestTextureSource::~TestTextureSource()
{
    App::instance()->unregisterTexture(this);
}
