#ifndef BLENDSHADER_H
#define BLENDSHADER_H

#include <qopengl.h>

class QOpenGLShaderProgram;

// The layer blend: combines the picture composed so far (unit 0) with a
// layer's image (unit 1) under its mask (unit 2) in one of the 25 blend
// modes, through the program of that mode that the context group shares
// (BlendProgramCache). A second layer may follow in the same pass (image on
// unit 3, mask on unit 4, coordinates on unit 1), which saves writing and
// reading the picture between the two. bind() and bindPair() set everything
// up for one full-picture quad drawn by the caller into the bound target;
// release() undoes it.
class BlendShader
{
public:
    static constexpr int ModeCount = 25;

    // One layer's part in a blend. A mask texture of 0 leaves its unit
    // empty; with fullMask the mask is known to be opaque white over the
    // whole picture and a program that reads no mask is used. A mode outside
    // 0..24 blends as mode 0.
    struct Input
    {
        GLuint image = 0;
        GLuint mask = 0;
        bool fullMask = false;
        int mode = 0;
        double opacity = 1.0;
    };

    // Binds the layer's program (built on the mode's first use, again after
    // a failed build) with its opacity and textures. False when the program
    // can't be built or bound: nothing is bound then.
    bool bind(GLuint source, const Input &layer);
    // The same for two layers blended one after the other in one pass, the
    // picture between them rounded to 8 bits as a framebuffer stores it.
    // False, with nothing bound, when the pair's program can't be built: the
    // caller then draws two passes (a failed pair is not built again).
    bool bindPair(GLuint source, const Input &first, const Input &second);
    // Unbinds the units in use, highest first, and releases the program.
    void release();

private:
    bool bindProgram(QOpenGLShaderProgram *program, GLuint source, const Input &first, const Input *second);

    QOpenGLShaderProgram *mBound = nullptr;
    int mUnits = 0;
};

#endif // BLENDSHADER_H
