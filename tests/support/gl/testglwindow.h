#ifndef TESTGLWINDOW_H
#define TESTGLWINDOW_H

#include <QWindow>

#include <functional>

class QOpenGLContext;
class QOpenGLFunctions_2_1;

// A small OpenGL window that gets its context from the application the way
// the program's OpenGL windows do: on its first render while exposed.
class TestGLWindow : public QWindow
{
public:
    using Paint = std::function<void(QOpenGLFunctions_2_1 *functions, const QSize &size)>;

    explicit TestGLWindow(const Paint &paint = Paint());

    QOpenGLContext *context() const { return mContext; }
    int renders() const { return mRenders; }
    void renderNow();

protected:
    void exposeEvent(QExposeEvent *event) override;

private:
    Paint mPaint;
    QOpenGLContext *mContext = nullptr;
    QOpenGLFunctions_2_1 *mFunctions = nullptr;
    int mRenders = 0;
};

#endif // TESTGLWINDOW_H
