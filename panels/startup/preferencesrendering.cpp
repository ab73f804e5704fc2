#include "preferencesrendering.h"
#include "ui_preferencesrendering.h"

#include "app/app.h"
#include "app/opengl/openglcapabilities.h"

PreferencesRendering::PreferencesRendering(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::PreferencesRendering)
{
    mUi->setupUi(this);
    const App *app = App::instance();
    const OpenGLCapabilities &capabilities = OpenGLCapabilities::current();
    mUi->mUseFrameBuffer->setEnabled(capabilities.frameBufferObjects);
    mUi->mUseFrameBuffer->setChecked(capabilities.frameBufferObjects && app->usingFrameBuffers());
    mUi->mUseStaticBuffer->setChecked(app->usingStaticBuffers());
    mUi->mRenderToWorkArea->setChecked(app->renderWorkArea());
    mUi->mMipMapImages->setChecked(app->mipMapImage());
    mUi->mMipMapVideo->setChecked(app->mipMapVideo());
    mUi->mAsyncTextures->setChecked(app->asyncTextures());
    mUi->mBatchTextures->setValue(app->batchTextures());
    fillAnisotropicLevels(capabilities.maximumAnisotropy, app->anisotropicLevel());
    fillSamples(capabilities.frameBufferBlit, app->maximumSamples(), app->samples());
}

PreferencesRendering::~PreferencesRendering()
{
    delete mUi;
}

// "Not Used", then each power of two up to the driver's maximum; the level
// selects the largest of them not above it. Without the extension the form's
// "Not Supported" stays.
void PreferencesRendering::fillAnisotropicLevels(float maximum, int level)
{
    if (maximum <= 0.0f)
        return;
    QComboBox *box = mUi->mAnisotropicLevel;
    box->clear();
    box->addItem(tr("Not Used"));
    int selected = 0;
    for (int h = 2; h <= maximum; h *= 2) {
        box->addItem(tr("%1x").arg(h));
        if (h <= level)
            ++selected;
    }
    box->setCurrentIndex(selected);
}

// "None", then each power of two up to the driver's maximum. Multisampled
// pictures are resolved by a blit: without one the list stays at "None".
void PreferencesRendering::fillSamples(bool blit, int maximum, int samples)
{
    QComboBox *box = mUi->mSamples;
    for (int h = 2; h <= maximum; h *= 2)
        box->addItem(QString::number(h));
    if (!blit || box->count() < 2) {
        box->setEnabled(false);
        return;
    }
    // The item of the requested count, no more than the driver offers;
    // "None" for a count that is no power of two.
    const int wanted = qMin(samples, maximum);
    for (int index = 1; index < box->count(); ++index) {
        if (1 << index == wanted)
            box->setCurrentIndex(index);
    }
}

void PreferencesRendering::apply()
{
    App *app = App::instance();
    app->setUsingImageBuffers(mUi->mUseImageBuffer->isChecked());
    app->setUsingPixelBuffers(mUi->mUsePixelBuffer->isChecked());
    app->setUsingFrameBuffers(mUi->mUseFrameBuffer->isChecked());
    app->setUsingStaticBuffers(mUi->mUseStaticBuffer->isChecked());
    app->setRenderWorkArea(mUi->mRenderToWorkArea->isChecked());
    app->setAnisotropicLevel(1 << mUi->mAnisotropicLevel->currentIndex());
    app->setMipMapImage(mUi->mMipMapImages->isChecked());
    app->setMipMapVideo(mUi->mMipMapVideo->isChecked());
    app->setAsyncTextures(mUi->mAsyncTextures->isChecked());
    app->setBatchTextures(mUi->mBatchTextures->value());
    const int samples = mUi->mSamples->currentIndex();
    app->setSamples(samples == 0 ? 0 : 1 << samples);
}
