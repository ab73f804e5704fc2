#include "app/opengl/openglworker.h"
#include "gl/glfixture.h"

#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <thread>

// The thread that makes textures' storage, as the program quits: the job
// under way ends at its next part, the jobs waiting and any that come later are not run, and
// their callers learn so at once.
class TestOpenGLWorker : public QObject
{
    Q_OBJECT

private slots:
    // Alone in its process: jobs stay refused for the rest of it.
    void quitRunsNoJobWaiting();
};

void TestOpenGLWorker::quitRunsNoJobWaiting()
{
    GLFixture gl;
    QVERIFY(gl.initialise(QSize(4, 4)));
    QVERIFY(OpenGLWorker::start(gl.context()));
    QSemaphore busy;
    QSemaphore release;
    std::atomic<bool> firstRan{false};
    std::atomic<bool> laterRan{false};
    bool first = false;
    bool goesOnBefore = false;
    bool goesOnAfter = true;
    std::thread underWay([&]() {
        first = OpenGLWorker::run([&](QOpenGLFunctions_2_1 *) {
            goesOnBefore = OpenGLWorker::pauseBetweenParts();
            busy.release();
            release.acquire();
            goesOnAfter = OpenGLWorker::pauseBetweenParts();
            firstRan = true;
        });
    });
    QVERIFY(busy.tryAcquire(1, 30000));
    // Waits behind the job under way, or comes after the refusal: never runs.
    QSemaphore waiting;
    bool queued = true;
    std::thread behind([&]() {
        waiting.release();
        queued = OpenGLWorker::run([&](QOpenGLFunctions_2_1 *) { laterRan = true; });
    });
    QVERIFY(waiting.tryAcquire(1, 30000));
    OpenGLWorker::refuseJobs();
    behind.join();
    QVERIFY(!queued);
    release.release();
    underWay.join();
    QVERIFY(first);
    QVERIFY(firstRan);
    QVERIFY(goesOnBefore);
    QVERIFY(!goesOnAfter);
    bool late = true;
    std::thread after([&]() { late = OpenGLWorker::run([&](QOpenGLFunctions_2_1 *) { laterRan = true; }); });
    after.join();
    QVERIFY(!late);
    QVERIFY(!laterRan);
    OpenGLWorker::stop();
}

QTEST_MAIN(TestOpenGLWorker)
#include "tst_openglworker.moc"
