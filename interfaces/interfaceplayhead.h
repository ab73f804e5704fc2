#ifndef INTERFACEPLAYHEAD_H
#define INTERFACEPLAYHEAD_H

#include <QtGlobal>
#include <QtPlugin>

// The playback position of a time-based texture, for plug-ins that follow a
// video's time. Obtained with qobject_cast of a Texture.
class InterfacePlayhead
{
public:
    virtual ~InterfacePlayhead() {}

    // Length of the media in ms.
    virtual qint64 duration() = 0;
    // Current playback position in ms, from 0 up to the duration.
    virtual qint64 position() = 0;
    // The global time in ms at which position 0 was, or would have been, shown.
    virtual qint64 frameOffset() = 0;
};

#define InterfacePlayhead_iid "com.dorvex.qnk.playhead/1.0"
Q_DECLARE_INTERFACE(InterfacePlayhead, InterfacePlayhead_iid)

#endif // INTERFACEPLAYHEAD_H
