/*
 * Tests ImageScaler and scaleImage. It covers conversion between RGB565, RGB and RGBX (codes 0, 1
 * and 2), with exact expected bytes for RGB565 bit widening and narrowing. It then covers the
 * scaling paths on packed 32-bit pixels: same size, halving with a carried remainder, area
 * averaging and bilinear enlargement. RGBX output must carry 255 in its fourth byte on every path.
 * Cancellation, and which format pairs canConvert accepts, are checked too. Most expected values
 * are worked out by hand in the tests.
 */
#include "frames/imagescaler.h"
#include "testimages.h"

#include <QtTest>

#include <cmath>
#include <vector>

// Lets QTest data columns hold Format values, as refusesPairs_data needs.
Q_DECLARE_METATYPE(Format)

namespace {

// Packs one pixel as the scaler's 32-bit words are read here: red in the low byte, the fourth byte
// on top.
uint32_t rgbx(int red, int green, int blue, int fourth)
{
    return uint32_t(red) | (uint32_t(green) << 8) | (uint32_t(blue) << 16) | (uint32_t(fourth) << 24);
}

// Sizes the output from outputByteSize, so each test only supplies the input bytes.
std::vector<uint8_t> convert(const Format &source, const Format &dest, const std::vector<uint8_t> &in)
{
    ImageScaler scaler(source, dest);
    std::vector<uint8_t> out(scaler.outputByteSize());
    scaler.convertAndScale(in.data(), out.data());
    return out;
}

} // namespace

class TestImageScaler : public QObject
{
    Q_OBJECT

private slots:
    void expandsRgb565_data();
    void expandsRgb565();
    void expandsEveryRgb565Channel();
    void packsRgb565();
    void convertsEveryPair_data();
    void convertsEveryPair();
    void halvesWithCarry();
    void choosesHalvingOrArea();
    void padsRgbxOnEveryPath_data();
    void padsRgbxOnEveryPath();
    void averagesArea();
    void enlargesBilinear();
    void enlargesOnePixelSources_data();
    void enlargesOnePixelSources();
    void stopsWhenCancelled();
    void refusesPairs_data();
    void refusesPairs();
};

void TestImageScaler::expandsRgb565_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<uint>("expected");
    QTest::newRow("all bits") << 0xFFFF << uint(rgbx(255, 255, 255, 0));
    QTest::newRow("red bits") << 0xF800 << uint(rgbx(255, 0, 0, 0));
    QTest::newRow("green bits") << 0x07E0 << uint(rgbx(0, 255, 0, 0));
    // 1 of 31 is 8.2 and 2 of 63 is 8.1 in 8-bit terms, so all three channels round to 8.
    QTest::newRow("red 1 green 2 blue 1") << ((1 << 11) | (2 << 5) | 1) << uint(rgbx(8, 8, 8, 0));
}

void TestImageScaler::expandsRgb565()
{
    QFETCH(int, word);
    QFETCH(uint, expected);
    // A 1 x 1 RGB565 frame becomes RGBX; the word goes in low byte first.
    const std::vector<uint8_t> out = convert({1, 1, 0, 0}, {1, 1, 2, 0}, {uint8_t(word), uint8_t(word >> 8)});
    const uint32_t pixel = out[0] | (out[1] << 8) | (out[2] << 16) | (uint32_t(out[3]) << 24);
    QCOMPARE(uint(pixel), expected | 0xFF000000u); // fourth byte 255 after expansion
}

void TestImageScaler::expandsEveryRgb565Channel()
{
    // Every 5- and 6-bit value widens to the nearest 8-bit value of its share.
    std::vector<uint8_t> in;
    for (int v = 0; v < 64; ++v) {
        // Red and blue take the low five bits of v and green takes all six, so one pass covers
        // every 5- and 6-bit value. Red sits in bits 11 to 15, green in 5 to 10 and blue in 0 to
        // 4.
        const int word = ((v & 31) << 11) | (v << 5) | (v & 31);
        in.insert(in.end(), {uint8_t(word), uint8_t(word >> 8)});
    }
    const std::vector<uint8_t> out = convert({64, 1, 0, 0}, {64, 1, 1, 0}, in);
    for (int v = 0; v < 64; ++v) {
        // For v = 1 this is lround(8.23) = 8 for red and blue, and green gives lround(4.05) = 4.
        const int five = int(std::lround((v & 31) * 255.0 / 31.0));
        QCOMPARE(int(out[3 * v]), five);
        QCOMPARE(int(out[3 * v + 1]), int(std::lround(v * 255.0 / 63.0)));
        QCOMPARE(int(out[3 * v + 2]), five);
    }
}

void TestImageScaler::packsRgb565()
{
    // Narrowing keeps the top bits: 255 >> 3 is 31, 128 >> 2 is 32 and 64 >> 3 is 8, stored low
    // byte first.
    const std::vector<uint8_t> out = convert({1, 1, 1, 0}, {1, 1, 0, 0}, {255, 128, 64});
    const int word = (31 << 11) | (32 << 5) | 8;
    QCOMPARE(int(out[0]), word & 255);
    QCOMPARE(int(out[1]), word >> 8);
}

void TestImageScaler::convertsEveryPair_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    const char *names[] = {"RGB565", "RGB", "RGBX"};
    // All nine ordered pairs, including each format to itself.
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to)
            QTest::addRow("%s to %s", names[from], names[to]) << from << to;
}

void TestImageScaler::convertsEveryPair()
{
    QFETCH(int, from);
    QFETCH(int, to);
    const std::vector<Rgb> picture = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},
                                      {0, 255, 0}, {0, 0, 255},     {200, 100, 50}};
    const Format source{3, 2, uint16_t(from), 0};
    const Format dest{3, 2, uint16_t(to), 0};
    const std::vector<uint8_t> out = convert(source, dest, packPicture(picture, uint16_t(from)));
    // Six pixels at 2, 3 or 4 bytes each.
    QCOMPARE(out.size(), size_t(6 * (to == 0 ? 2 : to == 1 ? 3 : 4)));

    // What the source layout holds, then what the destination layout keeps of it.
    const std::vector<Rgb> held = readPicture(packPicture(picture, uint16_t(from)).data(), 6, uint16_t(from));
    const std::vector<Rgb> expected = readPicture(packPicture(held, uint16_t(to)).data(), 6, uint16_t(to));
    // The scaler must lose exactly what the two layouts lose and no more, so a difference of 0 is
    // required.
    QCOMPARE(largestDifference(readPicture(out.data(), 6, uint16_t(to)), expected), 0);
    // RGBX output gets 255 in the fourth byte, whatever the source holds.
    if (to == DVX_FORMAT_RGBX)
        for (int i = 0; i < 6; ++i)
            QCOMPARE(int(out[4 * i + 3]), 255);
}

void TestImageScaler::halvesWithCarry()
{
    // First block: one black pixel and three (1, 1, 1), sum 3; second block
    // four (1, 1, 1) plus the carried 3, sum 7.
    const uint32_t one = rgbx(1, 1, 1, 255);
    const std::vector<uint32_t> src = {rgbx(0, 0, 0, 255), one, one, one, one, one, one, one};
    std::vector<uint32_t> dst(2);
    // 4 x 2 to 2 x 1 halves both axes, so each output is the mean of a 2 x 2 block. 3 / 4 gives 0
    // with 3 carried, then 7 / 4 gives 1.
    scaleImage(src.data(), 4, 2, dst.data(), 2, 1, nullptr);
    QCOMPARE(dst[0], rgbx(0, 0, 0, 255));
    QCOMPARE(dst[1], rgbx(1, 1, 1, 255));
}

void TestImageScaler::choosesHalvingOrArea()
{
    // Both give a uniform picture back unchanged; the fourth byte is 255.
    const std::vector<uint32_t> src(16, rgbx(40, 80, 120, 255));
    std::vector<uint32_t> halved(4), area(6);
    // 4 x 4 to 2 x 2 halves exactly; 2 x 3 does not, so it goes through area averaging.
    scaleImage(src.data(), 4, 4, halved.data(), 2, 2, nullptr);
    scaleImage(src.data(), 4, 4, area.data(), 2, 3, nullptr);
    for (uint32_t pixel : halved)
        QCOMPARE(pixel, rgbx(40, 80, 120, 255));
    for (uint32_t pixel : area)
        QCOMPARE(pixel, rgbx(40, 80, 120, 255));
}

void TestImageScaler::padsRgbxOnEveryPath_data()
{
    // Every way to an RGBX frame, from sources whose own fourth byte is 0.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    const char *names[] = {"RGB565", "RGB", "RGBX"};
    const struct
    {
        const char *path;
        int width;
        int height;
    } sizes[] = {{"same size", 8, 4}, {"halved", 4, 2}, {"enlarged", 16, 8}, {"area", 3, 3}};
    for (int from = 0; from < 3; ++from)
        for (const auto &size : sizes)
            QTest::addRow("%s %s", names[from], size.path) << from << size.width << size.height;
}

void TestImageScaler::padsRgbxOnEveryPath()
{
    QFETCH(int, from);
    QFETCH(int, width);
    QFETCH(int, height);
    std::vector<Rgb> picture;
    // 32 pixels fill the 8 x 4 source, and every channel stays within 0 to 255.
    for (int i = 0; i < 32; ++i)
        picture.push_back({i * 8, 255 - i * 8, i * 3});
    const Format source{8, 4, uint16_t(from), 0};
    const Format dest{uint16_t(width), uint16_t(height), DVX_FORMAT_RGBX, 0};
    std::vector<uint8_t> in = packPicture(picture, uint16_t(from));
    // With the RGBX source's fourth bytes zeroed, a 255 in the output can only come from the
    // scaler.
    if (from == DVX_FORMAT_RGBX)
        for (size_t i = 3; i < in.size(); i += 4)
            in[i] = 0;
    const std::vector<uint8_t> out = convert(source, dest, in);
    QCOMPARE(out.size(), size_t(width * height * 4));
    for (size_t i = 3; i < out.size(); i += 4)
        QCOMPARE(int(out[i]), 255);
}

void TestImageScaler::averagesArea()
{
    // A row of 4 reduced to 2: the first output covers columns 0 and 1 fully,
    // the second column 2 fully and column 3 with weight 255 of 256.
    const std::vector<uint32_t> src = {rgbx(10, 0, 0, 0), rgbx(20, 0, 0, 0), rgbx(30, 0, 0, 0), rgbx(40, 0, 0, 0)};
    std::vector<uint32_t> dst(2);
    // The first output is (10 + 20) / 2 = 15. The second is (30 * 256 + 40 * 255) / 511 = 17880 /
    // 511, which truncates to 34. Both get 255 in the fourth byte though every source pixel has 0.
    scaleImage(src.data(), 4, 1, dst.data(), 2, 1, nullptr);
    QCOMPARE(dst[0], rgbx(15, 0, 0, 255));
    QCOMPARE(dst[1], rgbx((30 * 256 + 40 * 255) / 511, 0, 0, 255));
}

void TestImageScaler::enlargesBilinear()
{
    const std::vector<uint32_t> src = {rgbx(0, 100, 200, 0), rgbx(100, 100, 0, 0), rgbx(200, 0, 100, 0),
                                       rgbx(40, 60, 80, 0)};
    std::vector<uint32_t> dst(16);
    scaleImage(src.data(), 2, 2, dst.data(), 4, 4, nullptr);
    // Positions 0, 128, 255, 255 (limited to 2 * 256 - 257) along both axes.
    QCOMPARE(dst[0], rgbx(0, 100, 200, 255));
    // At position 128 each channel is the mean of the first two source pixels: red is (0 + 100) /
    // 2 = 50 and blue is (200 + 0) / 2 = 100.
    QCOMPARE(dst[1], rgbx(50, 100, 100, 255));
    const int f = 255, g = 256 - f;
    // f = 255 puts almost all the weight on the right-hand pixel: red is 255 * 100 / 256, which
    // truncates to 99, and blue is 200 / 256, which truncates to 0.
    QCOMPARE(dst[2], rgbx((g * 256 * 0 + f * 256 * 100) >> 16, 100, (g * 256 * 200) >> 16, 255));
    // Positions 255 and 255 are the same after the limit, so the last two columns match.
    QCOMPARE(dst[3], dst[2]);
    // Row 1 at height position 128, column 0: halfway between the top-left and bottom-left pixels.
    QCOMPARE(dst[4], rgbx(100, 50, 150, 255));
    // This comes to 2677500 >> 16 = 40, almost all of it from the bottom-right pixel.
    const int corner = (g * g * 0 + f * g * 100 + g * f * 200 + f * f * 40) >> 16;
    QCOMPARE(int(dst[15] & 255), corner);
}

void TestImageScaler::enlargesOnePixelSources_data()
{
    QTest::addColumn<int>("srcWidth");
    QTest::addColumn<int>("srcHeight");
    QTest::newRow("1 x 1") << 1 << 1;
    QTest::newRow("1 wide") << 1 << 3;
    QTest::newRow("1 high") << 3 << 1;
}

void TestImageScaler::enlargesOnePixelSources()
{
    // The neighbours of a one-pixel-wide or -high source stay inside it; a
    // picture of one colour stays that colour.
    QFETCH(int, srcWidth);
    QFETCH(int, srcHeight);
    const std::vector<uint32_t> src(size_t(srcWidth * srcHeight), rgbx(9, 99, 199, 0));
    // dst starts at 0, so any output pixel left unwritten would fail the check.
    std::vector<uint32_t> dst(8 * 8, 0);
    scaleImage(src.data(), srcWidth, srcHeight, dst.data(), 8, 8, nullptr);
    for (uint32_t pixel : dst)
        QCOMPARE(pixel, rgbx(9, 99, 199, 255));
}

void TestImageScaler::stopsWhenCancelled()
{
    const bool cancel = true;
    const std::vector<uint32_t> src(16, rgbx(1, 2, 3, 255));
    std::vector<uint32_t> dst(6, 0);
    // With the flag set from the start, the first output row (dst[0] and dst[1]) is still filled,
    // but the second row, from dst[2], is not.
    scaleImage(src.data(), 4, 4, dst.data(), 2, 3, &cancel);
    QCOMPARE(dst[1], rgbx(1, 2, 3, 255));
    QCOMPARE(dst[2], 0u);
}

void TestImageScaler::refusesPairs_data()
{
    QTest::addColumn<Format>("source");
    QTest::addColumn<Format>("dest");
    QTest::addColumn<bool>("convertible");
    // A change of size, and a change of orientation on its own, are still convertible.
    QTest::newRow("RGB to RGBX") << Format{4, 4, 1, 0} << Format{2, 2, 2, 0} << true;
    QTest::newRow("RGB565 to RGB, orientation differs") << Format{4, 4, 0, 1} << Format{4, 4, 1, 0} << true;
    // Grey (code 3) on either side, an unknown code, a zero source width or a zero destination
    // height is refused.
    QTest::newRow("grey source") << Format{4, 4, 3, 0} << Format{4, 4, 1, 0} << false;
    QTest::newRow("grey destination") << Format{4, 4, 1, 0} << Format{4, 4, 3, 0} << false;
    QTest::newRow("unknown code") << Format{4, 4, 9, 0} << Format{4, 4, 1, 0} << false;
    QTest::newRow("no width") << Format{0, 4, 1, 0} << Format{4, 4, 1, 0} << false;
    QTest::newRow("no height") << Format{4, 4, 1, 0} << Format{4, 0, 1, 0} << false;
    // 65535 * 65535 * 4 is 17179344900 bytes, more than 32 bits can count.
    QTest::newRow("over 4 GiB") << Format{65535, 65535, 2, 0} << Format{4, 4, 1, 0} << false;
}

void TestImageScaler::refusesPairs()
{
    QFETCH(Format, source);
    QFETCH(Format, dest);
    QFETCH(bool, convertible);
    QCOMPARE(ImageScaler::canConvert(source, dest), convertible);
}

QTEST_APPLESS_MAIN(TestImageScaler)
#include "tst_imagescaler.moc"
