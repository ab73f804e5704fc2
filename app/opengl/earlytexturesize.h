#ifndef EARLYTEXTURESIZE_H
#define EARLYTEXTURESIZE_H

// The driver's largest texture size before any window has drawn: from the
// context current on this thread, or else from a throwaway context of its own.
class EarlyTextureSize
{
public:
    // 0 when no context could tell. When asked, also whether the driver takes
    // textures whose sides are not powers of two (false when no context could tell).
    static int read(bool *npotTextures = nullptr);
};

#endif // EARLYTEXTURESIZE_H
