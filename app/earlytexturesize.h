#ifndef EARLYTEXTURESIZE_H
#define EARLYTEXTURESIZE_H

// The driver's largest texture size before any window has drawn: from the
// context current on this thread, or else from a throwaway context of its own.
class EarlyTextureSize
{
public:
    // 0 when no context could tell.
    static int read();
};

#endif // EARLYTEXTURESIZE_H
