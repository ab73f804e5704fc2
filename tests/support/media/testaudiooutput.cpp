/*
 * Fakes an audio output for tests. The constructor starts the mixing thread and registers the
 * object. The destructor unregisters it, then stops the thread and joins it. Sources are added and
 * removed under the same mutex the thread holds while it mixes, and the thread keeps the loudest
 * absolute sample it sees.
 */
#include "testaudiooutput.h"

#include "app/app.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

const int Channels = 2;
// 480 frames for each 10 ms request, which is 48 kHz.
const int RequestCount = 480;

} // namespace

// mThread is the last member, so it starts only after the mutex, the source list and the flags it
// uses are built.
TestAudioOutput::TestAudioOutput()
    : mThread([this] { run(); })
{
    App::instance()->registerObject(interfaceAudioUuid(), this);
}

TestAudioOutput::~TestAudioOutput()
{
    App::instance()->unregisterObject(interfaceAudioUuid());
    // The thread sees the flag at the top of its next pass, within about 10 ms, and the join waits
    // for that.
    mRunning = false;
    mThread.join();
}

void TestAudioOutput::addSource(InterfaceAudioSource *source)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSources.push_back(source);
    ++mAdded;
}

void TestAudioOutput::removeSource(InterfaceAudioSource *source)
{
    // Waits for a pass under way: once this returns, the source is never called.
    std::lock_guard<std::mutex> lock(mMutex);
    mSources.erase(std::remove(mSources.begin(), mSources.end(), source), mSources.end());
    ++mRemoved;
}

void TestAudioOutput::run()
{
    std::vector<std::vector<float>> samples(Channels, std::vector<float>(RequestCount));
    std::vector<float *> buffers;
    for (std::vector<float> &channel : samples)
        buffers.push_back(channel.data());
    // Counts frames from the thread's start and advances 480 each pass, even when no source is
    // added.
    qint64 position = 0;
    // Sleeping until a deadline that moves 10 ms each pass, rather than sleeping 10 ms, keeps the
    // time a pass takes from adding up into drift.
    auto next = std::chrono::steady_clock::now();
    while (mRunning) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            for (InterfaceAudioSource *source : mSources) {
                // Each source gets zeroed buffers, so the loudest sample is measured for one
                // source at a time, never for a sum.
                for (std::vector<float> &channel : samples)
                    std::fill(channel.begin(), channel.end(), 0.0f);
                AudioRequest request;
                request.start = position;
                request.count = RequestCount;
                request.channels = Channels;
                request.buffers = buffers.data();
                source->mixAudio(request);
                for (const std::vector<float> &channel : samples) {
                    for (float sample : channel)
                        mLoudest = std::max<float>(mLoudest, std::abs(sample));
                }
            }
        }
        position += RequestCount;
        // The pace of a sound card: 10 ms of sound every 10 ms.
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
}
