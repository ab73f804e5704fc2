#ifndef EARLYTEXTURESIZE_H
#define EARLYTEXTURESIZE_H

// The driver's largest texture size, read in a throwaway context of its own
// before any window has drawn.
class EarlyTextureSize
{
public:
    // 0 when no context could tell.
    static int read();
};

#endif // EARLYTEXTURESIZE_H
