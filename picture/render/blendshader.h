#ifndef BLENDSHADER_H
#define BLENDSHADER_H

#include <qopengl.h>

class QOpenGLShaderProgram;

// The layer blend: combines the picture composed so far (unit 0) with a
// layer's image (unit 1) under its mask (unit 2) in one of the 25 blend
// modes, through the program of that mode that the context group shares
// (BlendProgramCache). bind() sets everything up for one full-picture quad
// drawn by the caller into the bound target; release() undoes it.
class BlendShader
{
public:
    static constexpr int ModeCount = 25;

    // Binds the mode's program (built on the mode's first use, again after a
    // failed build) with the opacity and the three textures; a mask texture
    // of 0 leaves unit 2 empty. A mode outside 0..24 blends as mode 0. False
    // when the program can't be built or bound: nothing is bound then.
    bool bind(GLuint source, GLuint image, GLuint mask, int mode, double opacity);
    // The same for a mask known to be opaque white over the whole picture:
    // the mode's program that reads no mask, unit 2 left empty.
    bool bindFullMask(GLuint source, GLuint image, int mode, double opacity);
    // Unbinds units 2, 1 and 0 in this order and releases the program.
    void release();

private:
    bool bindProgram(bool fullMask, GLuint source, GLuint image, GLuint mask, int mode, double opacity);

    QOpenGLShaderProgram *mBound = nullptr;
};

#endif // BLENDSHADER_H
