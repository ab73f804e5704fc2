#include "blendprogramcache.h"

#include "blendshader.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

BlendProgramCache::BlendProgramCache(QObject *parent)
    : QObject(parent)
    , mPrograms(2 * BlendShader::ModeCount, nullptr)
{
}

BlendProgramCache *BlendProgramCache::current()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return nullptr;
    QOpenGLContextGroup *group = context->shareGroup();
    BlendProgramCache *cache = group->findChild<BlendProgramCache *>(QString(), Qt::FindDirectChildrenOnly);
    return cache ? cache : new BlendProgramCache(group);
}

QOpenGLShaderProgram *BlendProgramCache::program(int mode, bool fullMask)
{
    if (mode < 0 || mode >= BlendShader::ModeCount)
        return nullptr;
    const int index = fullMask ? BlendShader::ModeCount + mode : mode;
    if (!mPrograms.at(index))
        mPrograms[index] = build(mode, fullMask);
    return mPrograms.at(index);
}

QByteArray BlendProgramCache::fragmentSource(int mode, bool fullMask)
{
    QFile file(QStringLiteral(":/shaders/layer.frag"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray text = file.readAll();
    // GLSL wants #version before anything else; #line keeps the compiler's
    // line numbers those of the resource.
    const int version = text.indexOf("#version");
    const int lineEnd = version < 0 ? -1 : text.indexOf('\n', version);
    const int at = lineEnd < 0 ? 0 : lineEnd + 1;
    text.insert(
        at, "#define BLEND_MODE " + QByteArray::number(mode) + (fullMask ? "\n#define FULL_MASK" : "") + "\n#line 2\n");
    return text;
}

QOpenGLShaderProgram *BlendProgramCache::build(int mode, bool fullMask)
{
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
        || !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentSource(mode, fullMask))
        || !program->link()) {
        delete program;
        return nullptr;
    }
    program->bind();
    program->setUniformValue("Tex0", 0);
    program->setUniformValue("Tex1", 1);
    program->setUniformValue("Tex2", 2);
    program->release();
    return program;
}
