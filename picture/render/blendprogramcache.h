#ifndef BLENDPROGRAMCACHE_H
#define BLENDPROGRAMCACHE_H

#include <QHash>
#include <QObject>
#include <QSet>

class QOpenGLShader;
class QOpenGLShaderProgram;

// The blend programs of one group of sharing OpenGL contexts: one program per
// mode, built the first time that mode is drawn and then used by every layer.
// Each has its mode fixed when it is compiled, so the fragment stage holds
// only that mode's formula; each mode has a second program for masks known
// to cover the whole picture in opaque white, which reads no mask at all.
// Programs that blend two layers in one pass are built the same way, one per
// pair of modes and masks met. The cache is a child of the context group and
// goes with it.
class BlendProgramCache : public QObject
{
    Q_OBJECT

public:
    // No second layer.
    static constexpr int NoMode = -1;

    // The cache of the current context's share group, made on first use;
    // null without a current context.
    static BlendProgramCache *current();

    // The linked program of a mode in 0..24 with its samplers on units 0, 1
    // and 2 (unit 2 unused with fullMask); null when it can't be built (the
    // next call tries again; the compiler's log reaches the log through Qt's
    // own messages).
    QOpenGLShaderProgram *program(int mode, bool fullMask = false);
    // The program that blends a layer in mode and then one in secondMode,
    // the second's image on unit 3 and its mask on unit 4; null when it
    // can't be built, and then not tried again.
    QOpenGLShaderProgram *pairProgram(int mode, bool fullMask, int secondMode, bool secondFullMask);

    // The fragment resource with the mode fixed by "#define BLEND_MODE n"
    // right after its #version line, "#define FULL_MASK" after that with
    // fullMask, then "#define SECOND_MODE n" and "#define SECOND_FULL_MASK"
    // likewise for a second layer.
    static QByteArray fragmentSource(int mode, bool fullMask = false, int secondMode = NoMode,
                                     bool secondFullMask = false);

private:
    explicit BlendProgramCache(QObject *parent);

    // The program of these modes and masks, built on first use.
    QOpenGLShaderProgram *find(int mode, bool fullMask, int secondMode, bool secondFullMask);
    QOpenGLShaderProgram *build(int mode, bool fullMask, int secondMode, bool secondFullMask);

    QOpenGLShader *mVertexShader = nullptr;
    QHash<int, QOpenGLShaderProgram *> mPrograms;
    QSet<int> mFailedPairs;
};

#endif // BLENDPROGRAMCACHE_H
