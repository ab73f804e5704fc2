#ifndef INTERFACEAUDIO_H
#define INTERFACEAUDIO_H

#include <QUuid>
#include <QtPlugin>

class InterfaceAudioSource;

// The audio output a plug-in may provide: it registers an object implementing
// this with InterfaceApp::registerObject under interfaceAudioUuid(), and
// textures with sound add themselves to it as sources.
class InterfaceAudio
{
public:
    virtual ~InterfaceAudio() {}

    virtual void addSource(InterfaceAudioSource *source) = 0;
    // After this returns, the output never calls the source again.
    virtual void removeSource(InterfaceAudioSource *source) = 0;
};

// The object-registry key of the audio output.
inline QUuid interfaceAudioUuid()
{
    return QUuid(QStringLiteral("{f89885b4-2fda-433c-888b-efe48f3e3afb}"));
}

#define InterfaceAudio_iid "com.dorvex.Quenwick.InterfaceAudio/1.0"
Q_DECLARE_INTERFACE(InterfaceAudio, InterfaceAudio_iid)

#endif // INTERFACEAUDIO_H
