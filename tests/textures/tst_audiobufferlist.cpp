#include "testenvironment.h"
#include "textures/audiobufferlist.h"

#include <vector>

// The decoded sound of a video: which blocks stay listed, and what a request
// of the audio output gets.
class TestAudioBufferList : public QObject
{
    Q_OBJECT

private slots:
    void pruning_data();
    void pruning();
    void loopingClipKeepsOnePass();
    void mix_data();
    void mix();
    void anchorsOnFirstMixAndAfterReanchor();
};

namespace {

AudioBuffer block(qint64 start, int count, int channels, float value)
{
    AudioBuffer buffer;
    buffer.start = start;
    buffer.count = count;
    buffer.channels = channels;
    buffer.samples.assign(size_t(count) * size_t(channels), value);
    for (int c = 1; c < channels; ++c)
        std::fill(buffer.channel(c), buffer.channel(c) + count, value / float(c + 1));
    return buffer;
}

std::vector<qint64> startsOf(const AudioBufferList &list)
{
    std::vector<qint64> starts;
    for (const AudioBuffer &listed : list.blocks())
        starts.push_back(listed.start);
    return starts;
}

// Output buffers pre-filled with 1.0, as an output's mix holds other sound.
struct Output
{
    explicit Output(int channels, int count)
        : samples(size_t(channels), std::vector<float>(size_t(count), 1.0f))
    {
        for (std::vector<float> &channel : samples)
            pointers.push_back(channel.data());
    }
    AudioRequest request(qint64 start)
    {
        AudioRequest request;
        request.start = start;
        request.count = qint64(samples.front().size());
        request.channels = int(samples.size());
        request.buffers = pointers.data();
        return request;
    }
    std::vector<std::vector<float>> samples;
    std::vector<float *> pointers;
};

} // namespace

void TestAudioBufferList::pruning_data()
{
    QTest::addColumn<qint64>("newStart");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("oldKept");
    QTest::newRow("exactly five seconds behind") << qint64(240000) << qint64(0) << true;
    QTest::newRow("one sample more") << qint64(240001) << qint64(0) << false;
    QTest::newRow("new block before the old one") << qint64(-300000) << qint64(0) << true;
    QTest::newRow("far behind in a long video") << qint64(400000) << qint64(48000 * 60) << false;
    QTest::newRow("near again after wrapping") << qint64(400000) << qint64(300000) << true;
}

void TestAudioBufferList::pruning()
{
    QFETCH(qint64, newStart);
    QFETCH(qint64, length);
    QFETCH(bool, oldKept);
    AudioBufferList list;
    QVERIFY(list.add(block(0, 1024, 2, 0.5f), length));
    QVERIFY(list.add(block(newStart, 1024, 2, 0.5f), length));
    QCOMPARE(startsOf(list).size(), size_t(oldKept ? 2 : 1));
}

// Three passes of a 3 s clip: every pass decodes onto the same positions, so
// the first pass stays whole and the later ones add nothing.
void TestAudioBufferList::loopingClipKeepsOnePass()
{
    const qint64 length = 3 * 48000;
    const int count = 1152;
    AudioBufferList list;
    std::vector<qint64> onePass;
    for (qint64 start = 0; start < length; start += count)
        onePass.push_back(start);
    for (int pass = 0; pass < 3; ++pass) {
        for (qint64 start : onePass)
            QCOMPARE(list.add(block(start, int(std::min<qint64>(count, length - start)), 2, 0.5f), length), pass == 0);
    }
    QCOMPARE(startsOf(list), onePass);
}

void TestAudioBufferList::mix_data()
{
    QTest::addColumn<int>("requestChannels");
    QTest::addColumn<float>("gain");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QVector<float>>("expectedFirst");
    QTest::addColumn<QVector<float>>("expectedLast");
    // A stereo block of 0.5 and 0.25 at [0, 1000), mixed into 1.0.
    QTest::newRow("stereo") << 2 << 2.0f << qint64(0) << QVector<float>{2.0f, 1.5f} << QVector<float>{2.0f, 1.5f};
    QTest::newRow("four channels fill two")
        << 4 << 2.0f << qint64(0) << QVector<float>{2.0f, 1.5f, 1.0f, 1.0f} << QVector<float>{2.0f, 1.5f, 1.0f, 1.0f};
    QTest::newRow("mono takes the first") << 1 << 1.0f << qint64(0) << QVector<float>{1.5f} << QVector<float>{1.5f};
    QTest::newRow("gain 0") << 2 << 0.0f << qint64(0) << QVector<float>{1.0f, 1.0f} << QVector<float>{1.0f, 1.0f};
    QTest::newRow("past the block's end")
        << 2 << 1.0f << qint64(900) << QVector<float>{1.5f, 1.25f} << QVector<float>{1.0f, 1.0f};
    QTest::newRow("before the block") << 2 << 1.0f << qint64(-100) << QVector<float>{1.0f, 1.0f}
                                      << QVector<float>{1.5f, 1.25f};
}

void TestAudioBufferList::mix()
{
    QFETCH(int, requestChannels);
    QFETCH(float, gain);
    QFETCH(qint64, start);
    QFETCH(QVector<float>, expectedFirst);
    QFETCH(QVector<float>, expectedLast);
    AudioBufferList list;
    list.add(block(0, 1000, 2, 0.5f), 0);
    Output output(requestChannels, 200);
    // An empty request at the output's sample 0 and playback time 0 anchors
    // the timeline to the output's: sample n is sample n.
    list.mix(AudioRequest(), 0, 0, gain);
    list.mix(output.request(start), 0, 0, gain);
    for (int c = 0; c < requestChannels; ++c) {
        QCOMPARE(output.samples[size_t(c)].front(), expectedFirst.at(c));
        QCOMPARE(output.samples[size_t(c)].back(), expectedLast.at(c));
    }
}

void TestAudioBufferList::anchorsOnFirstMixAndAfterReanchor()
{
    const qint64 length = 10 * 48000;
    AudioBufferList list;
    list.add(block(48000, 480, 1, 1.0f), length);
    list.add(block(96000, 480, 1, 2.0f), length);
    list.add(block(96480, 480, 1, 3.0f), length);
    Output output(1, 480);
    // The output's timeline starts at 0, so the anchor lies before it (-48,000).
    const qint64 outputTime = 0;
    // Playback time 1 s: the first request maps to sample 48,000.
    list.mix(output.request(outputTime), 1000, length, 1.0f);
    QCOMPARE(output.samples[0].front(), 2.0f);
    // Anchored: a later request follows on from it, whatever playback time is given.
    list.mix(output.request(outputTime + 48480), 1000, length, 1.0f);
    QCOMPARE(output.samples[0].front(), 5.0f);
    // After a reanchor (play after pause) the present playback time counts again.
    list.reanchor();
    list.mix(output.request(outputTime + 500000), 1000 + 1010, length, 1.0f);
    QCOMPARE(output.samples[0].front(), 8.0f);
    // Ten seconds later the position wraps at the media length.
    list.mix(output.request(outputTime + 500000 + length), 0, length, 1.0f);
    QCOMPARE(output.samples[0].front(), 11.0f);
}

QUENWICK_TEST_MAIN_WITH(QCoreApplication, TestAudioBufferList)
#include "tst_audiobufferlist.moc"
