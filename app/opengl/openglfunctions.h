#ifndef OPENGLFUNCTIONS_H
#define OPENGLFUNCTIONS_H

class QOpenGLFunctions_2_1;

// The fixed-function (OpenGL 2.1) entry points of the current context,
// resolved where drawing happens; null without a usable current context.
QOpenGLFunctions_2_1 *currentOpenGLFunctions();

#endif // OPENGLFUNCTIONS_H
