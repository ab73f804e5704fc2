#ifndef OPENGLWORKER_H
#define OPENGLWORKER_H

#include <functional>

class QOpenGLContext;
class QOpenGLFunctions_2_1;

// A thread of its own with an OpenGL context that shares its objects with the
// program's contexts. Texture storage made there, and a texture's first
// picture uploaded there, cost the drawing thread nothing: under a software
// driver storage is fresh memory, which the system hands out slowly. Jobs run
// one at a time, in the order they came; the callers wait for their own.
// The driver may hold a lock of the whole share group while a job's call
// runs (Mesa does), so the thread paces itself: after each job, and between
// the parts of a long one, it leaves the driver to the drawing threads for as
// long as it held it, and a drawing thread waits for one part at most.
class OpenGLWorker
{
public:
    // Starts the thread, its context sharing with the one given (current on
    // the GUI thread); false (logged) when no such context can be made.
    // Starting again with a context of the same share group does nothing; with
    // another group, the thread starts again sharing with that one.
    static bool start(QOpenGLContext *share);
    // Ends the thread once the jobs waiting are done.
    static void stop();
    // As the program quits: from now on no job runs. Those waiting are
    // dropped (their callers learn that they did not run), new ones are
    // refused, and only the one under way ends.
    static void refuseJobs();
    static bool isRunning();
    // Runs the job on the thread with its context current, waits until it and
    // what it asked of OpenGL are done. False, with nothing run, when the
    // thread is not running, jobs are refused, or the caller is the GUI
    // thread (whose own context would do the same work without the wait).
    static bool run(const std::function<void(QOpenGLFunctions_2_1 *)> &job);
    // Inside a job, between two of its parts: leaves the driver to the
    // drawing threads as long as the part before took. False once jobs are
    // refused (the job stops there), or when called outside a job.
    static bool pauseBetweenParts();
};

#endif // OPENGLWORKER_H
