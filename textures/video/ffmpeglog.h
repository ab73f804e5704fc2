#ifndef FFMPEGLOG_H
#define FFMPEGLOG_H

#include <QString>

// FFmpeg's own messages go through the program's log, in the category
// "ffmpeg", at the level that matches FFmpeg's, each naming the file it
// concerns where that is known: the file of the FFmpegLog that lives on the
// thread, or of the owner of the codec context (its decoding threads log
// on threads of their own). A line a thread said before goes to the debug
// level. FFmpeg logs from any thread.
class FFmpegLog
{
public:
    // While it lives, what FFmpeg logs on this thread names the file.
    explicit FFmpegLog(const QString &fileName);
    ~FFmpegLog();
    FFmpegLog(const FFmpegLog &) = delete;
    FFmpegLog &operator=(const FFmpegLog &) = delete;

    // Routes FFmpeg's messages from now on.
    static void install();
    // What codec contexts whose opaque is owner log names the file, until
    // the owner is forgotten.
    static void nameOwner(const void *owner, const QString &fileName);
    static void forgetOwner(const void *owner);

private:
    const QString mFileName;
    const QString *mOuter;
};

#endif // FFMPEGLOG_H
