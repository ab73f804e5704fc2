#include "blendshader.h"

#include "app/openglfunctions.h"

#include <QOpenGLFunctions_2_1>

namespace {

void bindUnit(QOpenGLFunctions_2_1 *functions, GLenum unit, GLuint texture)
{
    functions->glActiveTexture(unit);
    functions->glBindTexture(GL_TEXTURE_2D, texture);
}

} // namespace

bool BlendShader::build()
{
    // The compiler's log reaches the log through Qt's own messages.
    if (!mProgram.isLinked()) {
        mProgram.removeAllShaders();
        if (!mProgram.addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/shaders/layer.vert"))
            || !mProgram.addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/shaders/layer.frag"))
            || !mProgram.link())
            return false;
        mModeLocation = mProgram.uniformLocation("Mode");
        mOpacityLocation = mProgram.uniformLocation("Opacity");
        mProgram.bind();
        mProgram.setUniformValue("Tex0", 0);
        mProgram.setUniformValue("Tex1", 1);
        mProgram.setUniformValue("Tex2", 2);
        mProgram.release();
    }
    return true;
}

bool BlendShader::bind(GLuint source, GLuint image, GLuint mask, int mode, double opacity)
{
    QOpenGLFunctions_2_1 *functions = currentOpenGLFunctions();
    if (!functions || !build() || !mProgram.bind())
        return false;
    mProgram.setUniformValue(mModeLocation, mode >= 0 && mode < ModeCount ? mode : 0);
    mProgram.setUniformValue(mOpacityLocation, GLfloat(opacity));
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
    mProgram.release();
}
