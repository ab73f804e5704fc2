#ifndef GLOBALTIME_H
#define GLOBALTIME_H

#include "app/app.h"
#include "textures/texture.h"

// Puts the application's global time at the given ms, in fixed-step mode, so
// that tests of time-based textures choose the time of every operation. Ticks
// reach the timer's listeners as in the program.
inline void setGlobalTime(qint64 ms)
{
    App *app = App::instance();
    // Fixed-step mode restarts the global time at 0 when the timer starts.
    app->setGlobalTimeStep(1);
    app->startGlobalTimer(1 << 30);
    app->stopGlobalTimer();
    if (ms > 0) {
        app->setGlobalTimeStep(ms);
        app->onGlobalTimer();
    }
    app->setGlobalTimeStep(1);
}

// The tick a time-based texture gets from the frame driver at the given
// global time.
inline void tickTexture(Texture &texture, qint64 ms)
{
    setGlobalTime(ms);
    texture.update(ms, false);
}

#endif // GLOBALTIME_H
