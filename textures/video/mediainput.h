#ifndef MEDIAINPUT_H
#define MEDIAINPUT_H

#include <QSize>
#include <QString>

struct AVFormatContext;

// How FFmpeg reaches a media file: only regular files on this machine
// (never a pipe or a device, which would hold the reading thread until some
// other program writes, nor another protocol a playlist might name), opened
// without waiting and read through the descriptor that was checked, and
// every read stopped once the application ends or the task that opens the
// file was called off.
class MediaInput
{
public:
    // What avformat_open_input refuses a file with that is no regular file.
    static const int NotRegularFile;

    // avformat_open_input of the file into *format; FFmpeg's result.
    static int open(AVFormatContext **format, const QString &fileName);
    // avformat_close_input of what open opened, with the reader it was given.
    static void close(AVFormatContext **format);
    // Why open failed with error, in the user's words.
    static QString refusal(int error);
    // The picture size a video stream's own data declare, for streams whose
    // container does not say it (a still image): their decoder reads the
    // header and is refused the picture's memory. Empty when no header told.
    static QSize declaredSize(const QString &fileName, int streamIndex);
};

#endif // MEDIAINPUT_H
