#ifndef OUTPUTTICK_H
#define OUTPUTTICK_H

#include "app/app.h"
#include "globaltime.h"
#include "outputlayer.h"
#include "picture/render/graphicsoutput.h"
#include "textures/video/texturevideo.h"

#include <QCoreApplication>

#include <vector>

// The output's ticks as the frame driver makes them: the textures in use
// updated to the tick's time (async: without waiting for its pictures), then
// the output window rendered and shown. Counts the films whose shown
// picture changed.
class OutputTick
{
public:
    explicit OutputTick(GraphicsOutput &output)
        : mOutput(output)
    {
    }

    // A film on a quad of the layer over that rectangle of the picture,
    // whose pictures tick() counts.
    void addFilm(OutputLayer &layer, const QString &file, const QRectF &rect)
    {
        auto video = QSharedPointer<TextureVideo>::create(file);
        mVideos.push_back(video.data());
        mShown.push_back(-1.0);
        layer.addQuad(video, rect);
    }
    // One tick at that time; returns the watched films whose shown picture changed.
    int tick(qint64 now, bool async)
    {
        setGlobalTime(now);
        App *app = App::instance();
        // A copy: an update may add or remove textures.
        const QList<Texture *> textures = app->updatingTextures();
        for (Texture *texture : textures)
            texture->update(now, async);
        app->waitForDecodes();
        app->clearFinishedDecodes();
        int changed = 0;
        for (size_t i = 0; i < mVideos.size(); ++i) {
            if (mVideos[i]->shownStart() != mShown[i]) {
                mShown[i] = mVideos[i]->shownStart();
                ++changed;
            }
        }
        mOutput.renderNow();
        app->endRedraw();
        QCoreApplication::processEvents();
        return changed;
    }
    int skipped() const
    {
        int skipped = 0;
        for (const TextureVideo *video : mVideos)
            skipped += video->skipCount();
        return skipped;
    }

private:
    GraphicsOutput &mOutput;
    std::vector<const TextureVideo *> mVideos;
    std::vector<double> mShown;
};

#endif // OUTPUTTICK_H
