#ifndef TEXTURETILES_H
#define TEXTURETILES_H

#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"
#include "waituntil.h"

// The tile of a file the user adds, once the thread pool has opened the file.
inline TextureThumbnail *opened(QWidget *added)
{
    auto *tile = static_cast<TextureThumbnail *>(added);
    waitUntil([tile]() { return !tile->isLoading(); });
    return tile;
}

// Picks the tile and waits for the pick to end: a texture nobody holds is
// opened on the thread pool first.
inline void pick(TextureWidget &panel, TextureThumbnail *tile)
{
    panel.thumbSelected(tile);
    if (tile)
        waitUntil([tile]() { return !tile->isLoading(); });
}

#endif // TEXTURETILES_H
