/*
 * Renders one row of pixels through the blend shaders on an offscreen OpenGL context. Each pixel
 * is compared, within one step per channel, with a composite worked out on the CPU. composite
 * uploads the picture so far, the layer's image and its mask as one-row textures, draws a unit
 * quad with BlendShader, a pair program or a plain program built from the shader resources, and
 * reads the row back. expectedTexel applies the per-channel blend formulas with mask and opacity,
 * so every mode is checked on every case through each path. Further tests match a pair program
 * against two passes, check that programs are shared within a context group, and check the head of
 * a generated fragment source.
 */
#include "app/app.h"
#include "gl/glfixture.h"
#include "testenvironment.h"

#include "picture/render/blendprogramcache.h"
#include "picture/render/blendshader.h"

#include <QOpenGLFunctions_2_1>
#include <QOpenGLShaderProgram>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

struct Texel
{
    // Laid out as the four bytes of one GL_RGBA, GL_UNSIGNED_BYTE pixel, so a QVector<Texel> is
    // handed to GL and read back directly.
    quint8 r, g, b, a;
};

// One pixel of a pass: the picture so far, the layer's image and the mask.
struct Case
{
    Texel source;
    Texel layer;
    Texel mask;
};

// Full value in every channel, so neither colour is scaled by the mask.
const Texel White = {255, 255, 255, 255};
// 128/255 in each colour channel, just over one half, with full alpha.
const Texel Grey = {128, 128, 128, 255};

// Chosen to reach every branch: opaque and partial alpha, grey and coloured
// masks, a transparent layer and mask (pass-through), pure black and white
// (the exact comparisons of the dodge, burn, reflect and glow modes) and
// values either side of one half.
const QVector<Case> Cases = {
    {{255, 0, 0, 255}, {0, 0, 255, 255}, White},
    {{200, 100, 50, 255}, {30, 180, 220, 255}, White},
    {{90, 160, 210, 128}, {240, 60, 120, 200}, White},
    {{10, 240, 130, 255}, {130, 20, 250, 77}, Grey},
    {{250, 5, 128, 200}, {64, 192, 255, 255}, {255, 255, 255, 128}},
    {{40, 80, 120, 255}, {200, 200, 200, 0}, White},
    {{40, 80, 120, 255}, {200, 200, 200, 255}, {255, 255, 255, 0}},
    {{0, 0, 0, 0}, {100, 150, 200, 180}, {100, 100, 100, 255}},
    {{255, 255, 255, 255}, {255, 0, 128, 255}, White},
    {{0, 0, 0, 255}, {0, 64, 255, 255}, White},
    {{120, 128, 136, 255}, {136, 120, 128, 255}, White},
    {{60, 200, 240, 230}, {210, 90, 30, 140}, {200, 180, 160, 220}},
    {{170, 40, 220, 255}, {90, 230, 170, 255}, {230, 255, 200, 255}},
};

// The blend formulas per colour channel, b the base and s the blend colour.
double colourDodge(double b, double s)
{
    // An s of 1 would divide by zero, so the result there is 1. Otherwise b 0.25 and s 0.5 give
    // 0.25 / 0.5 = 0.5.
    if (s == 1.0)
        return 1.0;
    return std::min(b / (1.0 - s), 1.0);
}

double colourBurn(double b, double s)
{
    // An s of 0 would divide by zero, so the result there is 0.
    if (s == 0.0)
        return 0.0;
    return std::max(1.0 - (1.0 - b) / s, 0.0);
}

double vividLight(double b, double s)
{
    // The blend colour is doubled into the burn half or the dodge half, so s 0.75 dodges by 0.5.
    return s < 0.5 ? colourBurn(b, 2 * s) : colourDodge(b, 2 * (s - 0.5));
}

// Mode 0 is handled in expectedTexel, and numbers outside 1 to 24 give 0 here.
double blendFormula(int mode, double b, double s)
{
    switch (mode) {
    case 1:
        return s;
    case 2:
        return std::max(b, s);
    case 3:
        return std::min(b, s);
    case 4:
        return b * s;
    case 5:
        return (b + s) / 2;
    case 6:
        return std::min(b + s, 1.0);
    case 7:
        return std::max(b + s - 1, 0.0);
    case 8:
        return std::abs(b - s);
    case 9:
        return 1 - std::abs(1 - b - s);
    case 10:
        return b + s - 2 * b * s;
    case 11:
        return 1 - (1 - b) * (1 - s);
    case 12:
        return b < 0.5 ? 2 * b * s : 1 - 2 * (1 - b) * (1 - s);
    case 13:
        return s < 0.5 ? 2 * b * s + b * b * (1 - 2 * s) : std::sqrt(b) * (2 * s - 1) + 2 * b * (1 - s);
    case 14:
        return s < 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
    case 15:
        return colourDodge(b, s);
    case 16:
        return colourBurn(b, s);
    // Modes 6 and 17 share one formula.
    case 17:
        return std::min(b + s, 1.0);
    case 18:
        return s < 0.5 ? std::max(b + 2 * s - 1, 0.0) : std::min(b + 2 * (s - 0.5), 1.0);
    case 19:
        return vividLight(b, s);
    case 20:
        return s < 0.5 ? std::min(b, 2 * s) : std::max(b, 2 * (s - 0.5));
    case 21:
        // The vivid-light result, thresholded at one half to 0 or 1.
        return vividLight(b, s) < 0.5 ? 0.0 : 1.0;
    case 22:
        // Guarded like colour dodge, so s = 1 gives 1 instead of dividing by zero.
        return s == 1.0 ? 1.0 : std::min(b * b / (1 - s), 1.0);
    case 23:
        return b == 1.0 ? 1.0 : std::min(s * s / (1 - b), 1.0);
    case 24:
        // The same as 1 − |b − s|.
        return std::min(b, s) - std::max(b, s) + 1;
    }
    return 0;
}

quint8 toByte(double value)
{
    // Clamped first, so a summed alpha above 1 stores as 255, then rounded: 0.5 gives 127.5 and so
    // 128.
    return quint8(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// The composite of one pixel as the blend modes define it.
Texel expectedTexel(const Case &c, int mode, double opacity)
{
    const double src0[4] = {c.source.r / 255.0, c.source.g / 255.0, c.source.b / 255.0, c.source.a / 255.0};
    const double src1[4] = {c.layer.r / 255.0, c.layer.g / 255.0, c.layer.b / 255.0, c.layer.a / 255.0};
    const double mask[4] = {c.mask.r / 255.0, c.mask.g / 255.0, c.mask.b / 255.0, c.mask.a / 255.0};
    // Opacity reaches the shader as a float.
    const double o = float(opacity);
    double out[4];
    // A transparent layer, an unshaped mask or zero opacity passes the picture through unchanged,
    // alpha included.
    if (src1[3] == 0 || mask[3] == 0 || o == 0) {
        std::copy(src0, src0 + 4, out);
    } else if (mode == 0) {
        // The plain blend also weighs by the layer's alpha. Blue over red at opacity 0.5 gives k
        // 0.5 and (128, 0, 128, 255).
        const double k = src1[3] * o * mask[3];
        for (int i = 0; i < 4; ++i)
            out[i] = src0[i] * (1 - k) + src1[i] * mask[i] * k;
    } else {
        // The other modes leave the layer's alpha out of the weight and blend the mask-scaled
        // colours of both sides.
        const double k = o * mask[3];
        for (int i = 0; i < 3; ++i)
            out[i] = src0[i] * (1 - k) + blendFormula(mode, src0[i] * mask[i], src1[i] * mask[i]) * k;
        // Alpha is mixed toward the sum of both alphas, which toByte clamps.
        out[3] = src0[3] * (1 - k) + (src0[3] + src1[3]) * k;
    }
    return {toByte(out[0]), toByte(out[1]), toByte(out[2]), toByte(out[3])};
}

QString texelText(const Texel &t)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(t.r).arg(t.g).arg(t.b).arg(t.a);
}

bool close(const Texel &a, const Texel &b)
{
    // One step of tolerance per channel allows for the GPU's rounding.
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 && std::abs(a.a - b.a) <= 1;
}

// How a pass reaches the shader: the mode's own program, a program built from
// the two resources alone, or the mode's program for a mask known to be white
// everywhere (which must not read the mask it is given).
enum class Path
{
    OwnProgram,
    Resources,
    FullMask
};

// A layer blended after the first in the same pass: its image and mask per
// pixel, its mode and opacity, and whether its mask is known to be white.
struct SecondLayer
{
    // One entry per pixel, in the same order as the cases.
    QVector<Texel> layers;
    QVector<Texel> masks;
    int mode = 0;
    double opacity = 1.0;
    bool fullMask = false;
};

} // namespace

// Registered so Texel and Path can serve as data columns for QFETCH.
Q_DECLARE_METATYPE(Texel)
Q_DECLARE_METATYPE(Path)

class TestBlendShader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void modes_data();
    void modes();
    void workedExamples_data();
    void workedExamples();
    void pairGivesWhatTwoPassesGive_data();
    void pairGivesWhatTwoPassesGive();
    void pairRoundsThePictureBetweenLayers();
    void programsSharedWithinAContextGroup();
    void modeFixedAfterTheVersionLine_data();
    void modeFixedAfterTheVersionLine();

private:
    GLuint makeTexture(const QVector<Texel> &texels);
    // One pass over a row of pixels through the path given, read back.
    // With second, its layer follows in the same pass (the pair's program).
    QVector<Texel> composite(const QVector<Case> &cases, int mode, double opacity, Path path = Path::OwnProgram,
                             const SecondLayer *second = nullptr);
    bool bindPlain(const GLuint *textures, int mode, double opacity);

    // Owns the context and the framebuffer every pass draws into.
    GLFixture mFixture;
    QOpenGLFunctions_2_1 *mFunctions = nullptr;
    // Used by the own-program, full-mask and pair paths.
    BlendShader mShader;
    // The program of the resources path, built once from the layer shaders.
    QOpenGLShaderProgram mPlainProgram;
};

void TestBlendShader::initTestCase()
{
    // One pixel per case, so a whole set of cases is drawn and read in one pass.
    QVERIFY(mFixture.initialise(QSize(Cases.size(), 1)));
    mFunctions = mFixture.functions();
    QVERIFY(mPlainProgram.addShaderFromSourceFile(QOpenGLShader::Vertex, ":/shaders/layer.vert"));
    QVERIFY(mPlainProgram.addShaderFromSourceFile(QOpenGLShader::Fragment, ":/shaders/layer.frag"));
    QVERIFY(mPlainProgram.link());
}

bool TestBlendShader::bindPlain(const GLuint *textures, int mode, double opacity)
{
    if (!mPlainProgram.bind())
        return false;
    // This program takes the mode and opacity as uniforms, whereas the cached programs get the
    // mode from defines in their source.
    mPlainProgram.setUniformValue("Mode", mode);
    mPlainProgram.setUniformValue("Opacity", GLfloat(opacity));
    // Samplers Tex0 to Tex2 are tied to units 0 to 2. The loop runs downward so that unit 0 is the
    // active unit afterward.
    for (int unit = 2; unit >= 0; --unit) {
        mPlainProgram.setUniformValue(QStringLiteral("Tex%1").arg(unit).toLatin1().constData(), unit);
        mFunctions->glActiveTexture(GL_TEXTURE0 + unit);
        mFunctions->glBindTexture(GL_TEXTURE_2D, textures[unit]);
    }
    return true;
}

void TestBlendShader::cleanupTestCase()
{
    // Leaves the fixture's context current while the members holding GL objects are still alive.
    mFixture.makeCurrent();
}

GLuint TestBlendShader::makeTexture(const QVector<Texel> &texels)
{
    GLuint texture = 0;
    mFunctions->glGenTextures(1, &texture);
    mFunctions->glBindTexture(GL_TEXTURE_2D, texture);
    // Nearest filtering and edge clamping make each pixel sample exactly its own texel, with no
    // mixing of neighbouring cases.
    mFunctions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    mFunctions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    mFunctions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    mFunctions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Texels are packed with no row padding.
    mFunctions->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    mFunctions->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texels.size(), 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             texels.constData());
    // Unbound so the active unit is left with no texture.
    mFunctions->glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

QVector<Texel> TestBlendShader::composite(const QVector<Case> &cases, int mode, double opacity, Path path,
                                          const SecondLayer *second)
{
    // Only the resources path binds the plain program; the other paths go through mShader.
    const bool plain = path == Path::Resources;
    QVector<Texel> sources, layers, masks;
    for (const Case &c : cases) {
        sources.append(c.source);
        layers.append(c.layer);
        masks.append(c.mask);
    }
    // Entries 3 and 4 hold the second layer's image and mask only for a pair. Otherwise they are
    // 0, and only the first three textures are deleted.
    const GLuint textures[5] = {makeTexture(sources), makeTexture(layers), makeTexture(masks),
                                second ? makeTexture(second->layers) : 0, second ? makeTexture(second->masks) : 0};

    mFixture.beginDrawing();
    mFunctions->glClearColor(0, 0, 0, 0);
    mFunctions->glClear(GL_COLOR_BUFFER_BIT);
    QVector<Texel> pixels;
    // FullMask only sets the flag; the mask texture is still passed.
    const BlendShader::Input first = {textures[1], textures[2], path == Path::FullMask, mode, opacity};
    // A failed bind skips drawing, so pixels stays empty and the callers' size checks fail.
    const bool bound = plain ? bindPlain(textures, mode, opacity)
        : second             ? mShader.bindPair(textures[0], first,
                                                {textures[3], textures[4], second->fullMask, second->mode, second->opacity})
                             : mShader.bind(textures[0], first);
    if (bound) {
        // The unit square, y down, with the images' top row at t = 1 on both layers' units.
        const float corners[4][4] = {{0, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 0}};
        mFunctions->glBegin(GL_QUADS);
        for (const auto &corner : corners) {
            mFunctions->glMultiTexCoord2f(GL_TEXTURE0, corner[2], corner[3]);
            mFunctions->glMultiTexCoord2f(GL_TEXTURE1, corner[2], corner[3]);
            mFunctions->glVertex2f(corner[0], corner[1]);
        }
        mFunctions->glEnd();
        // The plain path bound its textures itself, so it also unbinds units 2 down to 0 before
        // releasing.
        if (plain) {
            for (int unit = 2; unit >= 0; --unit) {
                mFunctions->glActiveTexture(GL_TEXTURE0 + unit);
                mFunctions->glBindTexture(GL_TEXTURE_2D, 0);
            }
            mPlainProgram.release();
        } else {
            mShader.release();
        }
        pixels.resize(cases.size());
        mFunctions->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Reads the single row at y = 0 straight into the texel vector.
        mFunctions->glReadPixels(0, 0, cases.size(), 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    mFixture.framebuffer()->release();
    mFunctions->glDeleteTextures(second ? 5 : 3, textures);
    return pixels;
}

void TestBlendShader::modes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<Path>("path");
    const QList<QPair<Path, const char *>> paths = {
        {Path::OwnProgram, "own program"}, {Path::Resources, "resources"}, {Path::FullMask, "full mask"}};
    for (const auto &path : paths) {
        for (int mode = 0; mode < BlendShader::ModeCount; ++mode) {
            // Opacity 0 checks the pass-through, and 0.6 checks a partial weight in float.
            for (double opacity : {1.0, 0.6, 0.0})
                QTest::addRow("%s mode %d opacity %.1f", path.second, mode, opacity) << mode << opacity << path.first;
        }
    }
}

void TestBlendShader::modes()
{
    QFETCH(int, mode);
    QFETCH(double, opacity);
    QFETCH(Path, path);
    const QVector<Texel> pixels = composite(Cases, mode, opacity, path);
    QCOMPARE(pixels.size(), Cases.size());
    for (int i = 0; i < Cases.size(); ++i) {
        // The full-mask program blends as under a white mask, whatever the mask texture holds.
        Case c = Cases.at(i);
        // Under a white mask, the case with a transparent mask is blended rather than passed
        // through.
        if (path == Path::FullMask)
            c.mask = White;
        const Texel expected = expectedTexel(c, mode, opacity);
        QVERIFY2(
            close(pixels.at(i), expected),
            qPrintable(
                QStringLiteral("pixel %1: %2, expected %3").arg(i).arg(texelText(pixels.at(i)), texelText(expected))));
    }
}

void TestBlendShader::workedExamples_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<Texel>("source");
    QTest::addColumn<Texel>("layer");
    QTest::addColumn<Texel>("mask");
    QTest::addColumn<Texel>("expected");
    const Texel red = {255, 0, 0, 255};
    const Texel blue = {0, 0, 255, 255};
    QTest::newRow("blend half over red") << 0 << 0.5 << red << blue << White << Texel{128, 0, 128, 255};
    // Add with k 0.5: red stays 1 (1 × 0.5 + min(1 + 0, 1) × 0.5), blue becomes 0.5, and alpha 0.5
    // + 2 × 0.5 = 1.5 clamps to 255.
    QTest::newRow("add half over red") << 6 << 0.5 << red << blue << White << Texel{255, 0, 128, 255};
    // Replace takes the layer colour and the summed alpha: 128 + 64 = 192.
    QTest::newRow("replace sums alpha") << 1 << 1.0 << Texel{255, 0, 0, 128} << Texel{0, 0, 255, 64} << White
                                        << Texel{0, 0, 255, 192};
    QTest::newRow("grey mask halves the blend colour")
        << 1 << 1.0 << Texel{255, 255, 255, 255} << Texel{200, 100, 50, 255} << Grey << Texel{100, 50, 25, 255};
    QTest::newRow("grey mask halves both colours")
        << 4 << 1.0 << Texel{255, 255, 255, 255} << Texel{255, 255, 255, 255} << Grey << Texel{64, 64, 64, 255};
    // In the plain blend the layer's alpha enters only the weight, so the colour scales by the
    // mask alone: 200 × 128/255 rounds to 100.
    QTest::newRow("grey mask keeps alpha in blend")
        << 0 << 1.0 << Texel{0, 0, 0, 255} << Texel{200, 100, 50, 255} << Grey << Texel{100, 50, 25, 255};
    QTest::newRow("no mask shape passes source")
        << 6 << 1.0 << Texel{10, 20, 30, 255} << blue << Texel{0, 0, 0, 0} << Texel{10, 20, 30, 255};
    QTest::newRow("transparent layer passes source")
        << 14 << 1.0 << Texel{10, 20, 30, 40} << Texel{200, 200, 200, 0} << White << Texel{10, 20, 30, 40};
    // Modes outside the list fall back to the plain blend, giving the same result as the first
    // row.
    QTest::newRow("mode beyond the list blends") << 25 << 0.5 << red << blue << White << Texel{128, 0, 128, 255};
    QTest::newRow("negative mode blends") << -1 << 0.5 << red << blue << White << Texel{128, 0, 128, 255};
}

void TestBlendShader::workedExamples()
{
    QFETCH(int, mode);
    QFETCH(double, opacity);
    QFETCH(Texel, source);
    QFETCH(Texel, layer);
    QFETCH(Texel, mask);
    QFETCH(Texel, expected);
    const QVector<Texel> pixels = composite({{source, layer, mask}}, mode, opacity);
    QCOMPARE(pixels.size(), 1);
    QVERIFY2(close(pixels.first(), expected),
             qPrintable(QStringLiteral("%1, expected %2").arg(texelText(pixels.first()), texelText(expected))));
}

void TestBlendShader::pairGivesWhatTwoPassesGive_data()
{
    QTest::addColumn<int>("firstMode");
    QTest::addColumn<bool>("firstFullMask");
    QTest::addColumn<int>("secondMode");
    QTest::addColumn<bool>("secondFullMask");
    QTest::addColumn<double>("secondOpacity");
    // Every mode first and (stepping by 7) second, each mask path on either side.
    for (int mode = 0; mode < BlendShader::ModeCount; ++mode) {
        // Stepping by 7 spreads the second modes across the list. Modes 0 to 3 give all four
        // combinations of the two full-mask flags.
        const int second = (mode * 7 + 3) % BlendShader::ModeCount;
        const bool firstFull = mode % 2 == 1;
        const bool secondFull = mode / 2 % 2 == 1;
        // Opacity 1 on every third mode, 0.6 otherwise.
        const double opacity = mode % 3 == 0 ? 1.0 : 0.6;
        QTest::addRow("%d%s then %d%s at %.1f", mode, firstFull ? " full mask" : "", second,
                      secondFull ? " full mask" : "", opacity)
            << mode << firstFull << second << secondFull << opacity;
    }
}

void TestBlendShader::pairGivesWhatTwoPassesGive()
{
    QFETCH(int, firstMode);
    QFETCH(bool, firstFullMask);
    QFETCH(int, secondMode);
    QFETCH(bool, secondFullMask);
    QFETCH(double, secondOpacity);
    // Below 1, so the first layer leaves a partial mix for the second to blend onto.
    const double firstOpacity = 0.8;
    const Path firstPath = firstFullMask ? Path::FullMask : Path::OwnProgram;
    // The second layer takes the images and masks of other cases.
    SecondLayer second;
    second.mode = secondMode;
    second.opacity = secondOpacity;
    second.fullMask = secondFullMask;
    for (int i = 0; i < Cases.size(); ++i) {
        // Offsets of 3 and 5 pair each pixel with another case's image and mask.
        second.layers.append(Cases.at((i + 3) % Cases.size()).layer);
        second.masks.append(Cases.at((i + 5) % Cases.size()).mask);
    }

    // The first pass is read back as bytes and becomes the source of a second single pass, which
    // is what the pair must reproduce.
    const QVector<Texel> between = composite(Cases, firstMode, firstOpacity, firstPath);
    QVector<Case> secondPass;
    for (int i = 0; i < between.size(); ++i)
        secondPass.append({between.at(i), second.layers.at(i), second.masks.at(i)});
    const QVector<Texel> expected =
        composite(secondPass, secondMode, secondOpacity, secondFullMask ? Path::FullMask : Path::OwnProgram);
    // The same first layer and second layer drawn in one pass by the pair program.
    const QVector<Texel> pixels = composite(Cases, firstMode, firstOpacity, firstPath, &second);
    QCOMPARE(expected.size(), Cases.size());
    QCOMPARE(pixels.size(), Cases.size());
    for (int i = 0; i < Cases.size(); ++i) {
        QVERIFY2(close(pixels.at(i), expected.at(i)),
                 qPrintable(QStringLiteral("pixel %1: %2, two passes %3")
                                .arg(i)
                                .arg(texelText(pixels.at(i)), texelText(expected.at(i)))));
    }
}

void TestBlendShader::pairRoundsThePictureBetweenLayers()
{
    // Black with 1/255 at opacity 0.4 stores as black; a colour dodge by
    // 254/255 then multiplies by 255, so 0.4/255 kept unrounded would show
    // as 102.
    SecondLayer dodge;
    dodge.mode = 15;
    dodge.layers = {{254, 254, 254, 255}};
    dodge.masks = {White};
    const QVector<Texel> pixels =
        composite({{{0, 0, 0, 255}, {1, 1, 1, 255}, White}}, 0, 0.4, Path::OwnProgram, &dodge);
    QCOMPARE(pixels.size(), 1);
    QVERIFY2(close(pixels.first(), {0, 0, 0, 255}), qPrintable(texelText(pixels.first())));
}

void TestBlendShader::programsSharedWithinAContextGroup()
{
    // The cache is looked up for the current context, so the fixture's context must be current.
    QVERIFY(mFixture.makeCurrent());
    BlendProgramCache *cache = BlendProgramCache::current();
    QVERIFY(cache);
    QOpenGLShaderProgram *add = cache->program(6);
    QVERIFY(add);
    QVERIFY(add->isLinked());
    // A second request returns the program already built.
    QCOMPARE(cache->program(6), add);
    QVERIFY(cache->program(7) != add);
    // A mode out of range gives no program, for single and pair programs alike.
    QVERIFY(!cache->program(BlendShader::ModeCount));
    QOpenGLShaderProgram *pair = cache->pairProgram(6, false, 7, true);
    QVERIFY(pair);
    QVERIFY(pair != add);
    QCOMPARE(cache->pairProgram(6, false, 7, true), pair);
    // Pair programs are kept apart by every argument, the full-mask flags included.
    QVERIFY(cache->pairProgram(6, false, 7, false) != pair);
    QVERIFY(!cache->pairProgram(6, false, BlendShader::ModeCount, false));

    // A context sharing with the fixture's finds the same programs.
    GLFixture shared;
    // Initialising leaves the new context current, so current() now looks up the group of the
    // sharing context.
    QVERIFY(shared.initialise(QSize(1, 1), mFixture.context()));
    QCOMPARE(BlendProgramCache::current(), cache);
    QCOMPARE(BlendProgramCache::current()->program(6), add);

    // One that shares nothing builds its own.
    GLFixture apart;
    QVERIFY(apart.initialise(QSize(1, 1)));
    BlendProgramCache *own = BlendProgramCache::current();
    QVERIFY(own);
    QVERIFY(own != cache);
    QVERIFY(own->program(6));
    QVERIFY(own->program(6) != add);
    // Later tests draw in the fixture's context, so it is made current again.
    QVERIFY(mFixture.makeCurrent());
}

void TestBlendShader::modeFixedAfterTheVersionLine_data()
{
    QTest::addColumn<bool>("fullMask");
    QTest::addColumn<int>("secondMode");
    QTest::addColumn<bool>("secondFullMask");
    QTest::addColumn<QByteArrayList>("head");
    // NoMode asks for a single-layer program, whose source has no SECOND_MODE line.
    const int none = BlendProgramCache::NoMode;
    QTest::newRow("mask read") << false << none << false
                               << QByteArrayList{"#version 120", "#define BLEND_MODE 13", "#line 2"};
    QTest::newRow("full mask") << true << none << false
                               << QByteArrayList{"#version 120", "#define BLEND_MODE 13", "#define FULL_MASK",
                                                 "#line 2"};
    QTest::newRow("pair") << false << 4 << false
                          << QByteArrayList{"#version 120", "#define BLEND_MODE 13", "#define SECOND_MODE 4",
                                            "#line 2"};
    // A second mode of 0 is still written out, which keeps it distinct from NoMode.
    QTest::newRow("pair of full masks") << true << 0 << true
                                        << QByteArrayList{
                                               "#version 120",          "#define BLEND_MODE 13",    "#define FULL_MASK",
                                               "#define SECOND_MODE 0", "#define SECOND_FULL_MASK", "#line 2"};
}

void TestBlendShader::modeFixedAfterTheVersionLine()
{
    QFETCH(bool, fullMask);
    QFETCH(int, secondMode);
    QFETCH(bool, secondFullMask);
    QFETCH(QByteArrayList, head);
    const QList<QByteArray> lines =
        BlendProgramCache::fragmentSource(13, fullMask, secondMode, secondFullMask).split('\n');
    QVERIFY(lines.size() > head.size());
    QCOMPARE(lines.mid(0, head.size()), head);
}

QUENWICK_TEST_MAIN(TestBlendShader)
#include "tst_blendshader.moc"
