// The baseline of the program's start-up and idle cost: a bare Qt program
// that shows one 640x480 OpenGL window, draws it when exposed and clears and
// swaps it on every tick of a 20 ms timer (50 ticks/s). It logs "First frame
// shown" at its first swap.

#include <QDebug>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimer>
#include <QWindow>

class BareOutput : public QWindow
{
public:
    BareOutput()
    {
        setSurfaceType(QWindow::OpenGLSurface);
        resize(640, 480);
        QObject::connect(&mTimer, &QTimer::timeout, [this]() { render(); });
        mTimer.start(20);
    }

protected:
    void exposeEvent(QExposeEvent *) override { render(); }

private:
    void render()
    {
        if (!isExposed() || (!mContext.isValid() && !mContext.create()) || !mContext.makeCurrent(this))
            return;
        mContext.functions()->glClearColor(0, 0, 0, 1);
        mContext.functions()->glClear(GL_COLOR_BUFFER_BIT);
        mContext.swapBuffers(this);
        if (!mShown) {
            mShown = true;
            qDebug() << "First frame shown";
        }
    }

    QOpenGLContext mContext;
    QTimer mTimer;
    bool mShown = false;
};

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    BareOutput window;
    window.show();
    return application.exec();
}
