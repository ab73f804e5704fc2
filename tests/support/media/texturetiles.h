#ifndef TEXTURETILES_H
#define TEXTURETILES_H

#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"
#include "waituntil.h"

#include <algorithm>

// The tile of a file the user adds, once the thread pool has opened the file.
inline TextureThumbnail *opened(QWidget *added)
{
    auto *tile = static_cast<TextureThumbnail *>(added);
    waitUntil([tile]() { return !tile->isLoading(); });
    return tile;
}

// The tile's texture, as a brush holds it once it came: a texture nobody
// holds is opened on the thread pool first.
inline QSharedPointer<Texture> heldTexture(TextureThumbnail *tile)
{
    if (const QSharedPointer<Texture> texture = tile->texture())
        return texture;
    waitUntil([tile]() { return !tile->isLoading(); });
    return tile->texture();
}

// Picks the tile and waits for the pick to end: a texture nobody holds is
// opened on the thread pool first.
inline void pick(TextureWidget &panel, TextureThumbnail *tile)
{
    panel.thumbSelected(tile);
    if (tile)
        waitUntil([tile]() { return !tile->isLoading(); });
}

// Waits until the thread pool has looked for the files of the entries the
// panel read, and each tile has taken what was found (or joined the library).
inline void located(TextureWidget &panel)
{
    waitUntil([&panel]() {
        if (panel.isResolving())
            return false;
        const QList<TextureThumbnail *> tiles = panel.tiles();
        return std::none_of(tiles.begin(), tiles.end(), [](TextureThumbnail *tile) { return tile->isLocating(); });
    });
}

#endif // TEXTURETILES_H
