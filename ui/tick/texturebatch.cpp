#include "texturebatch.h"

QVector<int> TextureBatch::next(int count, int batch)
{
    QVector<int> indexes;
    if (count <= 0)
        return indexes;
    if (batch <= 0) {
        indexes.reserve(count);
        for (int index = 0; index < count; ++index)
            indexes.append(index);
        return indexes;
    }
    for (int step = 0; step <= batch; ++step) {
        // At or past the end (the list may have shrunk since the last tick).
        if (++mCursor >= count)
            mCursor = 0;
        if (indexes.contains(mCursor))
            break;
        indexes.append(mCursor);
    }
    return indexes;
}
