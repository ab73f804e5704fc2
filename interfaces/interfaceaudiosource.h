#ifndef INTERFACEAUDIOSOURCE_H
#define INTERFACEAUDIOSOURCE_H

#include "audiorequest.h"

#include <QtPlugin>

// A texture with sound, as the audio output sees it. mixAudio is called from
// the output's own thread at any moment between InterfaceAudio::addSource
// and the return of InterfaceAudio::removeSource.
class InterfaceAudioSource
{
public:
    virtual ~InterfaceAudioSource() {}

    // Adds the source's sound for the requested samples into the buffers.
    virtual void mixAudio(AudioRequest request) = 0;
};

#define InterfaceAudioSource_iid "com.dorvex.Quenwick.InterfaceAudioSource/1.0"
Q_DECLARE_INTERFACE(InterfaceAudioSource, InterfaceAudioSource_iid)

#endif // INTERFACEAUDIOSOURCE_H
