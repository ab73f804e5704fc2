#include "blendshader.h"

#include "app/openglfunctions.h"
#include "blendprogramcache.h"

#include <QOpenGLFunctions_2_1>
#include <QOpenGLShaderProgram>

namespace {

void bindUnit(QOpenGLFunctions_2_1 *functions, GLenum unit, GLuint texture)
{
    functions->glActiveTexture(unit);
    functions->glBindTexture(GL_TEXTURE_2D, texture);
}

} // namespace

bool BlendShader::bind(GLuint source, GLuint image, GLuint mask, int mode, double opacity)
{
    return bindProgram(false, source, image, mask, mode, opacity);
}

bool BlendShader::bindFullMask(GLuint source, GLuint image, int mode, double opacity)
{
    return bindProgram(true, source, image, 0, mode, opacity);
}

bool BlendShader::bindProgram(bool fullMask, GLuint source, GLuint image, GLuint mask, int mode, double opacity)
{
    QOpenGLFunctions_2_1 *functions = currentOpenGLFunctions();
    BlendProgramCache *cache = BlendProgramCache::current();
    if (!functions || !cache)
        return false;
    QOpenGLShaderProgram *program = cache->program(mode >= 0 && mode < ModeCount ? mode : 0, fullMask);
    if (!program || !program->bind())
        return false;
    mBound = program;
    program->setUniformValue("Opacity", GLfloat(opacity));
    bindUnit(functions, GL_TEXTURE0, source);
    bindUnit(functions, GL_TEXTURE1, image);
    bindUnit(functions, GL_TEXTURE2, mask);
    functions->glActiveTexture(GL_TEXTURE0);
    return true;
}

void BlendShader::release()
{
    QOpenGLFunctions_2_1 *functions = currentOpenGLFunctions();
    if (functions) {
        bindUnit(functions, GL_TEXTURE2, 0);
        bindUnit(functions, GL_TEXTURE1, 0);
        bindUnit(functions, GL_TEXTURE0, 0);
    }
    if (mBound)
        mBound->release();
    mBound = nullptr;
}
