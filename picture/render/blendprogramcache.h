#ifndef BLENDPROGRAMCACHE_H
#define BLENDPROGRAMCACHE_H

#include <QObject>
#include <QVector>

class QOpenGLShader;
class QOpenGLShaderProgram;

// The blend programs of one group of sharing OpenGL contexts: one program per
// mode, built the first time that mode is drawn and then used by every layer.
// Each has its mode fixed when it is compiled, so the fragment stage holds
// only that mode's formula; each mode has a second program for masks known
// to cover the whole picture in opaque white, which reads no mask at all.
// The cache is a child of the context group and goes with it.
class BlendProgramCache : public QObject
{
    Q_OBJECT

public:
    // The cache of the current context's share group, made on first use;
    // null without a current context.
    static BlendProgramCache *current();

    // The linked program of a mode in 0..24 with its samplers on units 0, 1
    // and 2 (unit 2 unused with fullMask); null when it can't be built (the
    // next call tries again; the compiler's log reaches the log through Qt's
    // own messages).
    QOpenGLShaderProgram *program(int mode, bool fullMask = false);

    // The fragment resource with the mode fixed by "#define BLEND_MODE n"
    // right after its #version line, and "#define FULL_MASK" after that
    // with fullMask.
    static QByteArray fragmentSource(int mode, bool fullMask = false);

private:
    explicit BlendProgramCache(QObject *parent);

    QOpenGLShaderProgram *build(int mode, bool fullMask);

    QOpenGLShader *mVertexShader = nullptr;
    QVector<QOpenGLShaderProgram *> mPrograms;
};

#endif // BLENDPROGRAMCACHE_H
