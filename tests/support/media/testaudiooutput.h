#ifndef TESTAUDIOOUTPUT_H
#define TESTAUDIOOUTPUT_H

#include "interfaces/interfaceaudio.h"
#include "interfaces/interfaceaudiosource.h"

#include <QObject>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// An audio output as a plug-in would register one: it enters itself in the
// application's object registry under the audio output's id, and a thread of
// its own asks every source for 10 ms of stereo at a time, in real time, on
// a timeline of its own. It keeps the loudest sample it mixed.
class TestAudioOutput : public QObject, public InterfaceAudio
{
    Q_OBJECT
    Q_INTERFACES(InterfaceAudio)

public:
    TestAudioOutput();
    ~TestAudioOutput() override;

    void addSource(InterfaceAudioSource *source) override;
    void removeSource(InterfaceAudioSource *source) override;

    int addedCount() const { return mAdded; }
    int removedCount() const { return mRemoved; }
    float loudest() const { return mLoudest; }

private:
    void run();

    std::mutex mMutex;
    std::vector<InterfaceAudioSource *> mSources;
    std::atomic<bool> mRunning{true};
    std::atomic<int> mAdded{0};
    std::atomic<int> mRemoved{0};
    std::atomic<float> mLoudest{0.0f};
    std::thread mThread;
};

#endif // TESTAUDIOOUTPUT_H
