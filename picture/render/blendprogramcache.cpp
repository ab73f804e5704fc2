/*
 * Compiles and keeps one blend shader program per combination of blend mode and mask kind,
 * optionally paired with a second mode and mask kind, for the current OpenGL context's share
 * group. Each program is built on first request from a shared vertex shader and the layer fragment
 * resource, with preprocessor defines inserted after its version line. Every program is keyed by a
 * single integer. A failed single build is tried again on the next request, while a failed pair is
 * remembered and never retried.
 */
#include "blendprogramcache.h"

#include "blendshader.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

namespace {

bool inRange(int mode)
{
    return mode >= 0 && mode < BlendShader::ModeCount;
}

// One number per layer's part (mode and mask), and one per combination.
int stepKey(int mode, bool fullMask)
{
    // Mode 3 with a full mask gives 7 and without one gives 6, so the values run 0..2*ModeCount-1.
    return 2 * mode + (fullMask ? 1 : 0);
}

int programKey(int mode, bool fullMask, int secondMode, bool secondFullMask)
{
    // The second part is 0 for no second mode, else 1 plus its step key, so it spans
    // 0..2*ModeCount; the multiplier 1+2*ModeCount then keeps every key distinct. With M =
    // ModeCount, mode 3 full alone gives 7*(1+2M), and paired with mode 1 plain it gives
    // 7*(1+2M)+3.
    const int second = secondMode == BlendProgramCache::NoMode ? 0 : 1 + stepKey(secondMode, secondFullMask);
    return stepKey(mode, fullMask) * (1 + 2 * BlendShader::ModeCount) + second;
}

} // namespace

BlendProgramCache::BlendProgramCache(QObject *parent)
    : QObject(parent)
{
}

BlendProgramCache *BlendProgramCache::current()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    // Null without a current context, so a context must be made current first.
    if (!context)
        return nullptr;
    QOpenGLContextGroup *group = context->shareGroup();
    // Only a direct child of the share group counts. The first call in a group creates the cache
    // with the group as parent, so it lives as long as the group and every context in it uses the
    // same programs.
    BlendProgramCache *cache = group->findChild<BlendProgramCache *>(QString(), Qt::FindDirectChildrenOnly);
    return cache ? cache : new BlendProgramCache(group);
}

QOpenGLShaderProgram *BlendProgramCache::program(int mode, bool fullMask)
{
    return inRange(mode) ? find(mode, fullMask, NoMode, false) : nullptr;
}

QOpenGLShaderProgram *BlendProgramCache::pairProgram(int mode, bool fullMask, int secondMode, bool secondFullMask)
{
    if (!inRange(mode) || !inRange(secondMode))
        return nullptr;
    const int key = programKey(mode, fullMask, secondMode, secondFullMask);
    // A pair that failed once is not rebuilt, so each failing pair combination is compiled at most
    // once per cache.
    if (mFailedPairs.contains(key))
        return nullptr;
    QOpenGLShaderProgram *program = find(mode, fullMask, secondMode, secondFullMask);
    if (!program)
        mFailedPairs.insert(key);
    return program;
}

QOpenGLShaderProgram *BlendProgramCache::find(int mode, bool fullMask, int secondMode, bool secondFullMask)
{
    const int key = programKey(mode, fullMask, secondMode, secondFullMask);
    // This is a reference into the map: a missing key inserts a null entry, which the build fills
    // in place. A failed build leaves it null, so the next call tries again.
    QOpenGLShaderProgram *&program = mPrograms[key];
    if (!program)
        program = build(mode, fullMask, secondMode, secondFullMask);
    return program;
}

QByteArray BlendProgramCache::fragmentSource(int mode, bool fullMask, int secondMode, bool secondFullMask)
{
    QFile file(QStringLiteral(":/shaders/layer.frag"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray text = file.readAll();
    QByteArray defines = "#define BLEND_MODE " + QByteArray::number(mode) + '\n';
    if (fullMask)
        defines += "#define FULL_MASK\n";
    if (secondMode != NoMode) {
        defines += "#define SECOND_MODE " + QByteArray::number(secondMode) + '\n';
        if (secondFullMask)
            defines += "#define SECOND_FULL_MASK\n";
    }
    // GLSL wants #version before anything else; #line keeps the compiler's
    // line numbers those of the resource.
    const int version = text.indexOf("#version");
    const int lineEnd = version < 0 ? -1 : text.indexOf('\n', version);
    text.insert(lineEnd < 0 ? 0 : lineEnd + 1, defines + "#line 2\n");
    return text;
}

QOpenGLShaderProgram *BlendProgramCache::build(int mode, bool fullMask, int secondMode, bool secondFullMask)
{
    // The vertex shader is compiled once per cache and shared by all programs; if it fails to
    // compile, the next build tries again.
    if (!mVertexShader) {
        auto *shader = new QOpenGLShader(QOpenGLShader::Vertex, this);
        if (!shader->compileSourceFile(QStringLiteral(":/shaders/layer.vert"))) {
            delete shader;
            return nullptr;
        }
        mVertexShader = shader;
    }
    auto *program = new QOpenGLShaderProgram(this);
    if (!program->addShader(mVertexShader)
        || !program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                             fragmentSource(mode, fullMask, secondMode, secondFullMask))
        || !program->link()) {
        // The vertex shader is parented to the cache, so it outlives the deleted program.
        delete program;
        return nullptr;
    }
    // Sampler uniforms keep their values in the linked program, so they are set once here. Tex0
    // goes to unit 0 on through Tex2 for a single mode, or through Tex4 for a pair.
    program->bind();
    const int units = secondMode == NoMode ? 3 : 5;
    for (int unit = 0; unit < units; ++unit)
        program->setUniformValue(QByteArray("Tex" + QByteArray::number(unit)).constData(), unit);
    program->release();
    return program;
}
