/*
 * Runs FFmpeg's setup once through std::call_once, whose concurrent callers wait until it ends;
 * logging is routed before registration.
 */
#include "ffmpegregistration.h"

#include "ffmpeglog.h"

#include <QDebug>

#include <mutex>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

void registerFFmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDebug() << "Registering ffmpeg";
        FFmpegLog::install();
        avdevice_register_all();
        avformat_network_init();
    });
}
