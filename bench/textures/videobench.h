#ifndef VIDEOBENCH_H
#define VIDEOBENCH_H

#include "benchglcontext.h"
#include "benchhome.h"
#include "media/testmedia.h"
#include "shapes/layertreetestapp.h"
#include "textures/texture.h"

#include <cstdio>

// What the video benchmarks start from: an application object whose
// settings and data lie in a folder of their own (finding the layers a
// benchmark holds, as the layer panel would), an OpenGL context whose
// largest texture the application takes as its limit, and the ffmpeg command
// to make their films with.
class VideoBench
{
public:
    VideoBench(int &argc, char **argv)
        : mApplication(argc, argv)
    {
    }

    // The context's functions when ffmpeg and OpenGL are there, else null
    // (said on standard error).
    QOpenGLFunctions_2_1 *start()
    {
        if (!TestMedia::available()) {
            std::fprintf(stderr, "The ffmpeg command is needed to make the films\n");
            return nullptr;
        }
        QOpenGLFunctions_2_1 *gl = mContext.functions();
        if (!gl)
            return nullptr;
        GLint largest = 0;
        gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        mApplication.setMaximumTextureSize(largest);
        return gl;
    }
    TestMedia &media() { return mMedia; }
    LayerTreeTestApp &application() { return mApplication; }
    // start(), then an H.264 film of the test source into film: null when
    // either failed.
    QOpenGLFunctions_2_1 *startWithFilm(QString &film, int width, int height, int rate, int seconds)
    {
        QOpenGLFunctions_2_1 *gl = start();
        if (gl)
            film = h264Film(QStringLiteral("movie.mp4"), width, height, rate, seconds);
        return film.isEmpty() ? nullptr : gl;
    }
    // Draws the texture over the whole viewport.
    static void drawWholePicture(QOpenGLFunctions_2_1 *gl, Texture &texture)
    {
        texture.bind();
        gl->glBegin(GL_QUADS);
        gl->glTexCoord2f(0, 0);
        gl->glVertex2f(-1, -1);
        gl->glTexCoord2f(1, 0);
        gl->glVertex2f(1, -1);
        gl->glTexCoord2f(1, 1);
        gl->glVertex2f(1, 1);
        gl->glTexCoord2f(0, 1);
        gl->glVertex2f(-1, 1);
        gl->glEnd();
        texture.release();
    }
    // An H.264 film of the test source with its hues turned by that many
    // degrees (films of different turns hold different pictures), made
    // quickly; empty on failure.
    QString h264Film(const QString &name, int width, int height, int rate, int seconds, int hue = 0)
    {
        return mMedia.make(
            name,
            {"-f", "lavfi", "-i", QString("testsrc2=s=%1x%2:r=%3:d=%4").arg(width).arg(height).arg(rate).arg(seconds),
             "-vf", QString("hue=h=%1").arg(hue), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
    }

private:
    BenchHome mHome;
    LayerTreeTestApp mApplication;
    BenchGLContext mContext;
    TestMedia mMedia;
};

#endif // VIDEOBENCH_H
