/*
 * Hands out the current context's 2.1 functions, or null when no context is current, it lacks
 * them, or they fail to resolve.
 */
#include "openglfunctions.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>

QOpenGLFunctions_2_1 *currentOpenGLFunctions()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    QOpenGLFunctions_2_1 *functions = context ? context->versionFunctions<QOpenGLFunctions_2_1>() : nullptr;
    if (!functions || !functions->initializeOpenGLFunctions())
        return nullptr;
    return functions;
}
