#ifndef FILMSHOW_H
#define FILMSHOW_H

#include "app/app.h"
#include "media/texturetiles.h"
#include "openoutputs.h"
#include "picture/layers/layerbase.h"
#include "shapes/pictureshapes.h"
#include "ui/document/picturefile.h"
#include "ui/mainwindow.h"

#include <QColor>
#include <QStringList>

// Saves a show of films as the program's picture: a quad of the colour a
// film, side by side across the picture's width from top to bottom (picture
// coordinates, 0 to 1), each with its film as texture.
inline bool saveFilmShow(const QStringList &films, double top, double bottom, const QColor &colour,
                         const QString &file)
{
    MainWindow window;
    if (!openOutputs(window))
        return false;
    const QSharedPointer<LayerBase> layer = App::instance()->currentLayer().dynamicCast<LayerBase>();
    if (!layer)
        return false;
    const double width = 1.0 / films.size();
    for (int i = 0; i < films.size(); ++i) {
        TextureThumbnail *tile = opened(window.addTexture(films.at(i)));
        if (!tile->texture())
            return false;
        QSharedPointer<Tool> quad = colourPolygon(QRectF(QPointF(i * width, top), QPointF((i + 1) * width, bottom)),
                                                  colour, window.graphicsOutput()->size());
        quad->brush().setTexture1(tile->texture());
        layer->addTool(quad);
    }
    const bool saved = PictureFile::save(file, window.pictureParticipants());
    App::instance()->undoStack()->clear();
    return saved && window.close();
}

#endif // FILMSHOW_H
