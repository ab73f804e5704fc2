#ifndef EDITMODE_H
#define EDITMODE_H

// What the work area edits, in the order of its tabs: shapes of the current
// layer, the texture-mapping points of the current shape, or the current
// layer's mask.
enum class EditMode
{
    Editor = 0,
    Mapping = 1,
    Masking = 2
};

#endif // EDITMODE_H
