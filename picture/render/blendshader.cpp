/*
 * Binds a blend program from the context group's cache and attaches the picture, the layer image
 * and the mask to fixed texture units, for one layer or for two blended in one pass. bind() and
 * bindPair() clamp the modes, fetch the program and hand it to bindProgram(), which records the
 * bound program and how many units it filled so that release() undoes exactly those. A successful
 * bind is meant to be followed by release() in the same context.
 */
#include "blendshader.h"

#include "app/opengl/openglfunctions.h"
#include "blendprogramcache.h"

#include <QOpenGLFunctions_2_1>
#include <QOpenGLShaderProgram>

namespace {

void bindUnit(QOpenGLFunctions_2_1 *functions, int unit, GLuint texture)
{
    functions->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    functions->glBindTexture(GL_TEXTURE_2D, texture);
}

int validMode(int mode)
{
    // A mode such as -1 or 25 becomes 0, so the cache is only ever asked for modes 0..24.
    return mode >= 0 && mode < BlendShader::ModeCount ? mode : 0;
}

} // namespace

bool BlendShader::bind(GLuint source, const Input &layer)
{
    BlendProgramCache *cache = BlendProgramCache::current();
    return cache && bindProgram(cache->program(validMode(layer.mode), layer.fullMask), source, layer, nullptr);
}

bool BlendShader::bindPair(GLuint source, const Input &first, const Input &second)
{
    BlendProgramCache *cache = BlendProgramCache::current();
    return cache
        && bindProgram(
               cache->pairProgram(validMode(first.mode), first.fullMask, validMode(second.mode), second.fullMask),
               source, first, &second);
}

bool BlendShader::bindProgram(QOpenGLShaderProgram *program, GLuint source, const Input &first, const Input *second)
{
    QOpenGLFunctions_2_1 *functions = currentOpenGLFunctions();
    // On any failure mBound and mUnits keep their old values and no texture unit is touched.
    if (!functions || !program || !program->bind())
        return false;
    mBound = program;
    program->setUniformValue("Opacity", GLfloat(first.opacity));
    const GLuint textures[5] = {source, first.image, first.mask, second ? second->image : 0, second ? second->mask : 0};
    // One layer fills units 0 to 2; a pair also fills 3 and 4, and release() unbinds this many
    // units.
    mUnits = second ? 5 : 3;
    if (second)
        program->setUniformValue("SecondOpacity", GLfloat(second->opacity));
    for (int unit = 0; unit < mUnits; ++unit)
        bindUnit(functions, unit, textures[unit]);
    // Unit 0 is left active, so the caller's own texture calls go to unit 0 rather than to the
    // last unit bound.
    functions->glActiveTexture(GL_TEXTURE0);
    return true;
}

void BlendShader::release()
{
    QOpenGLFunctions_2_1 *functions = currentOpenGLFunctions();
    if (functions) {
        // Counting down ends on unit 0, which stays the active unit.
        for (int unit = mUnits - 1; unit >= 0; --unit)
            bindUnit(functions, unit, 0);
    }
    if (mBound)
        mBound->release();
    // Cleared so that a second release() unbinds no unit and releases no program.
    mBound = nullptr;
    mUnits = 0;
}
