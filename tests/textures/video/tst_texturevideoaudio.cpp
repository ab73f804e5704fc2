#include "app/app.h"
#include "globaltime.h"
#include "media/testaudiooutput.h"
#include "media/testmedia.h"
#include "testenvironment.h"
#include "textures/video/texturevideo.h"
#include "waituntil.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// The sound of video textures, made at test time with the ffmpeg command:
// resampled to 48 kHz planar float whatever its form, kept on a timeline that
// follows the playback position, mixed only while it can be heard, and pulled
// by an audio output that a plug-in would register.
class TestTextureVideoAudio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void soundIsResampled_data();
    void soundIsResampled();
    void mixedOnlyWhenAudible_data();
    void mixedOnlyWhenAudible();
    void playAfterPauseMapsTheSoundAnew();
    void loopingClipKeepsOnePass();
    void soundAloneLoopsWithoutSeeking_data();
    void soundAloneLoopsWithoutSeeking();
    void soundFiveSecondsBehindLeaves();
    void withoutOutputTheSoundIsStillBuffered();
    void playsThroughTheRegisteredOutput();

private:
    QString media(const QString &name) const { return mFiles.value(name); }

    TestMedia mMedia;
    QMap<QString, QString> mFiles;
};

namespace {

const int SineAmplitudePercent = 12; // ffmpeg's sine: 1/8 of full scale

std::unique_ptr<TextureVideo> startTexture(const QString &path)
{
    setGlobalTime(0);
    auto texture = std::make_unique<TextureVideo>(path);
    texture->addUse(1);
    return texture;
}

// One tick at the global time ms; the sound of a file whose pictures do not
// move is then decoded towards it on its reader's thread, which the test
// waits for, so that every tick's position is decoded.
void tickSound(TextureVideo &texture, qint64 ms)
{
    setGlobalTime(ms);
    texture.update(ms, false);
    QVERIFY(waitUntil([&texture] { return texture.soundCaughtUp(); }));
}

// Ticks the texture at the global times from `from` to `to`, `step` apart.
void play(TextureVideo &texture, qint64 from, qint64 to, qint64 step)
{
    for (qint64 ms = from; ms <= to; ms += step)
        tickSound(texture, ms);
}

float loudest(const std::vector<AudioBuffer> &blocks)
{
    float peak = 0.0f;
    for (const AudioBuffer &block : blocks) {
        for (float sample : block.samples)
            peak = std::max(peak, std::abs(sample));
    }
    return peak;
}

// One output request of `count` samples of stereo at the output's sample
// `start`, mixed into silence.
std::vector<float> mixed(TextureVideo &texture, qint64 start, float gain = 1.0f, int count = 480)
{
    std::vector<float> samples(size_t(count) * 2, 0.0f);
    float *buffers[] = {samples.data(), samples.data() + count};
    AudioRequest request;
    request.start = start;
    request.count = count;
    request.channels = 2;
    request.buffers = buffers;
    request.gain = gain;
    texture.mixAudio(request);
    return samples;
}

bool silent(const std::vector<float> &samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float sample) { return sample == 0.0f; });
}

} // namespace

void TestTextureVideoAudio::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    const QString sine = QStringLiteral("sine=f=1000:r=%1:d=%2");
    const QList<QPair<QString, QStringList>> files{
        {"stereo.m4a", {"-f", "lavfi", "-i", sine.arg(44100).arg(2), "-ac", "2", "-c:a", "aac"}},
        // Neither of these files names its channels' layout, only their count.
        {"mono.wav", {"-f", "lavfi", "-i", sine.arg(22050).arg(2), "-c:a", "pcm_s16le"}},
        {"six.au", {"-f", "lavfi", "-i", sine.arg(48000).arg(2), "-ac", "6", "-c:a", "pcm_s16be"}},
        {"noise.wav", {"-f", "lavfi", "-i", "anoisesrc=d=6:a=0.5:seed=7", "-ac", "2", "-c:a", "pcm_s16le"}},
        {"loop.wav", {"-f", "lavfi", "-i", sine.arg(48000).arg(3), "-c:a", "pcm_s16le"}},
        {"long.wav", {"-f", "lavfi", "-i", sine.arg(48000).arg(10), "-c:a", "pcm_s16le"}},
        {"movie.mp4",
         {"-f", "lavfi", "-i", sine.arg(44100).arg(3), "-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=3", "-c:v",
          "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}}};
    for (const auto &file : files) {
        const QString path = mMedia.make(file.first, file.second);
        QVERIFY2(!path.isEmpty(), qPrintable(file.first));
        mFiles.insert(file.first, path);
    }
}

void TestTextureVideoAudio::soundIsResampled_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("channels");
    // The loudest sample in percent of full scale: the sine's, or, where
    // ffmpeg spread the mono sine over two channels, 0.707 of it.
    QTest::addColumn<int>("peakPercent");
    QTest::newRow("AAC stereo at 44.1 kHz") << "stereo.m4a" << 2 << 9;
    QTest::newRow("mono WAV at 22.05 kHz without a layout") << "mono.wav" << 1 << SineAmplitudePercent;
    QTest::newRow("six channels without a layout") << "six.au" << 6 << SineAmplitudePercent;
}

// Two seconds of sound become about 96,000 samples a channel in blocks that
// follow one another, as loud as ffmpeg made them.
void TestTextureVideoAudio::soundIsResampled()
{
    QFETCH(QString, file);
    QFETCH(int, channels);
    QFETCH(int, peakPercent);
    auto texture = startTexture(media(file));
    QVERIFY(!texture->hasFailed());
    QVERIFY(texture->hasSound());
    play(*texture, 0, 1200, 300);
    const std::vector<AudioBuffer> blocks = texture->sound().blocks();
    QVERIFY(!blocks.empty());
    for (size_t i = 0; i < blocks.size(); ++i) {
        QCOMPARE(blocks[i].channels, channels);
        QCOMPARE(blocks[i].samples.size(), size_t(blocks[i].count) * size_t(channels));
        if (i > 0)
            QCOMPARE(blocks[i].start, blocks[i - 1].end());
    }
    QVERIFY2(std::abs(blocks.front().start) < 2400, qPrintable(QString::number(blocks.front().start)));
    const qint64 span = blocks.back().end() - blocks.front().start;
    QVERIFY2(std::abs(span - 96000) < 2400, qPrintable(QString::number(span)));
    const int peak = qRound(loudest(blocks) * 100);
    QVERIFY2(std::abs(peak - peakPercent) <= 1, qPrintable(QString::number(peak)));
}

void TestTextureVideoAudio::mixedOnlyWhenAudible_data()
{
    QTest::addColumn<bool>("paused");
    QTest::addColumn<int>("uses");
    QTest::addColumn<float>("gain");
    QTest::addColumn<double>("volume");
    QTest::addColumn<bool>("heard");
    QTest::newRow("playing") << false << 1 << 1.0f << 1.0 << true;
    QTest::newRow("paused") << true << 1 << 1.0f << 1.0 << false;
    QTest::newRow("unused") << false << 0 << 1.0f << 1.0 << false;
    QTest::newRow("output gain 0") << false << 1 << 0.0f << 1.0 << false;
    QTest::newRow("volume 0") << false << 1 << 1.0f << 0.0 << false;
}

void TestTextureVideoAudio::mixedOnlyWhenAudible()
{
    QFETCH(bool, paused);
    QFETCH(int, uses);
    QFETCH(float, gain);
    QFETCH(double, volume);
    QFETCH(bool, heard);
    auto texture = startTexture(media("noise.wav"));
    play(*texture, 0, 500, 250);
    texture->addUse(uses - 1);
    texture->setVolume(volume);
    if (paused)
        texture->pause();
    QCOMPARE(!silent(mixed(*texture, 0, gain)), heard);
}

// The output's timeline runs on while a texture is paused: playing again
// maps it anew, so the sound goes on where the pictures do.
void TestTextureVideoAudio::playAfterPauseMapsTheSoundAnew()
{
    auto texture = startTexture(media("noise.wav"));
    play(*texture, 0, 500, 250);
    const qint64 outputStart = 1000000;
    const std::vector<float> beforePause = mixed(*texture, outputStart);
    QVERIFY(!silent(beforePause));
    texture->pause();
    setGlobalTime(2500);
    texture->play();
    // Two seconds of the output later, at the same playback position.
    QVERIFY(mixed(*texture, outputStart + 2 * 48000) == beforePause);
}

// Every pass of a 3 s clip decodes onto the same positions: one pass stays
// listed, and no block twice.
void TestTextureVideoAudio::loopingClipKeepsOnePass()
{
    auto texture = startTexture(media("loop.wav"));
    play(*texture, 0, 9000, 250);
    const std::vector<AudioBuffer> blocks = texture->sound().blocks();
    QVERIFY(!blocks.empty());
    QCOMPARE(blocks.front().start, qint64(0));
    for (size_t i = 1; i < blocks.size(); ++i)
        QCOMPARE(blocks[i].start, blocks[i - 1].end());
    QCOMPARE(blocks.back().end(), qint64(3 * 48000));
}

void TestTextureVideoAudio::soundAloneLoopsWithoutSeeking_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("length");
    QTest::newRow("WAV") << "loop.wav" << qint64(3000);
    QTest::newRow("AAC") << "stereo.m4a" << qint64(2000);
}

// The sound read past the end of the file is the next pass's: the decoder
// goes on from the start instead of seeking back on every tick of a pass's
// last second, and the sound still reaches past the position.
void TestTextureVideoAudio::soundAloneLoopsWithoutSeeking()
{
    QFETCH(QString, file);
    QFETCH(qint64, length);
    auto texture = startTexture(media(file));
    for (qint64 ms = 0; ms <= 3 * length + length / 2; ms += 100) {
        tickSound(*texture, ms);
        QCOMPARE(texture->seekCount(), 0);
    }
    const qint64 position = (length / 2) * 48;
    const std::vector<AudioBuffer> blocks = texture->sound().blocks();
    QVERIFY(std::any_of(blocks.begin(), blocks.end(), [position](const AudioBuffer &block) {
        return block.start <= position && position < block.end();
    }));
}

void TestTextureVideoAudio::soundFiveSecondsBehindLeaves()
{
    auto texture = startTexture(media("long.wav"));
    play(*texture, 0, 8000, 250);
    const std::vector<AudioBuffer> blocks = texture->sound().blocks();
    QVERIFY(!blocks.empty());
    QVERIFY(blocks.front().start > 0);
    QVERIFY(blocks.back().start - blocks.front().start <= AudioBufferList::KeptSamples);
    QVERIFY(blocks.back().end() >= 8 * 48000);
}

void TestTextureVideoAudio::withoutOutputTheSoundIsStillBuffered()
{
    auto texture = startTexture(media("movie.mp4"));
    play(*texture, 0, 1000, 100);
    // A tick waits only for the picture being decoded: the last picture may come a few ticks later.
    QVERIFY(waitUntil([&texture] {
        texture->update(1000, false);
        return texture->shownStart() >= 0.9;
    }));
    const std::vector<AudioBuffer> blocks = texture->sound().blocks();
    QVERIFY(!blocks.empty());
    QVERIFY(blocks.back().end() >= 48000);
}

void TestTextureVideoAudio::playsThroughTheRegisteredOutput()
{
    TestAudioOutput output;
    auto texture = startTexture(media("movie.mp4"));
    QCOMPARE(output.addedCount(), 1);
    // The global time follows the wall clock, as the program's ticks make it,
    // while the output pulls the sound in real time.
    QElapsedTimer clock;
    clock.start();
    const auto tickNow = [&] {
        const qint64 now = clock.elapsed();
        setGlobalTime(now);
        texture->update(now, false);
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(tickNow() && output.loudest() * 100 >= SineAmplitudePercent - 1, 20000);
    texture.reset();
    QCOMPARE(output.removedCount(), 1);
}

QUENWICK_TEST_MAIN(TestTextureVideoAudio)
#include "tst_texturevideoaudio.moc"
