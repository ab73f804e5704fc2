/*
 * Checks that a Brush writes and reads both of its record forms, a QDataStream record and
 * QSettings keys, field by field. Before every test, init gives fresh test textures to sources
 * under fixed ids, so a record that names imageUuid or textureUuid finds them, and their use
 * counts start at zero. Stream output is compared with handRecord, a byte-for-byte layout built
 * with ByteWriter, for version 101, version 100 and the unversioned form. Cut-short or retyped
 * copies of that layout must leave the brush as it was. Settings go to an INI file in a per-test
 * temporary directory and are read back, both as the brush writes them and as written by hand.
 */
#include "app/app.h"
#include "bytewriter.h"
#include "media/testtexture.h"
#include "media/testtexturesource.h"
#include "picture/tools/brush/brush.h"
#include "testenvironment.h"
#include "textures/texturestandin.h"
#include "warninglog.h"

#include <QBuffer>
#include <QDateTime>
#include <QTemporaryDir>

namespace {

// Fixed ids under which init offers mImage and mTexture, so a record naming either string resolves
// to that texture.
const QUuid imageUuid(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
const QUuid textureUuid(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3}"));

// Two different non-identity matrices, so a swap of texMat0 and texMat1 would show in any
// comparison.
QMatrix4x4 translation()
{
    QMatrix4x4 matrix;
    matrix.translate(0.25f, 0.5f);
    return matrix;
}

QMatrix4x4 scaling()
{
    QMatrix4x4 matrix;
    matrix.scale(2.0f, 3.0f);
    return matrix;
}

// The brush of the hand-made records (texture 1 only, from the library).
void fillExpected(Brush &brush, const QSharedPointer<Texture> &texture)
{
    brush.setColor1(QColor(0x10, 0x20, 0x30, 0x80));
    brush.setColor2(QColor(0x40, 0x50, 0x60, 0xff));
    // Only texture 1 is set; texture 0 stays null, which handRecord writes as a null string.
    brush.setTexture1(texture);
    brush.setTexMapMode0(TexMapMode::Vertex);
    brush.setTexMapMode1(TexMapMode::Fill);
    brush.setTexMat0(translation());
    brush.setTexMat1(scaling());
    brush.setBlendingEnabled(false);
    brush.setBlendingEquationRGB(GL_FUNC_SUBTRACT);
    brush.setBlendingEquationAlpha(GL_MAX);
    brush.setBlendingFuncSrcRGB(GL_ONE);
    brush.setBlendingFuncSrcAlpha(GL_ZERO);
    brush.setBlendingFuncDstRGB(GL_DST_ALPHA);
    brush.setBlendingFuncDstAlpha(GL_SRC_COLOR);
    brush.setBlendingLogicOp(GL_XOR);
    brush.setSpeedX(0.25);
    brush.setPeriodX(2.5);
    brush.setStartTime(4000);
    brush.setOriginTool(QPointF(0.1, 0.2));
    brush.setOriginTexture(QPointF(0.3, 0.4));
    brush.setOriginInput(QPointF(0.5, 0.6));
    brush.setWrapX(GL_CLAMP);
    brush.setWrapY(GL_MIRRORED_REPEAT);
    // The update time goes last; handRecord writes it right after the start time 4000, not in
    // setter order.
    brush.updateDataTime(1700000000123);
}

// The stream record of that brush; version 0 stands for the records older
// than 100, which have no version and store colour 1 as a QColor.
QByteArray handRecord(quint32 version)
{
    // From version 100 on, a record begins with the version and holds colour 1 as a uint variant
    // in ARGB order: 0x80102030 is alpha 0x80, red 0x10, green 0x20 and blue 0x30, the colour
    // fillExpected sets.
    ByteWriter writer;
    if (version >= 100)
        writer.u32(version).uintVariant(0x80102030u);
    else
        writer.colourVariant(QColor(0x10, 0x20, 0x30, 0x80));
    // Colour 2 in the same ARGB form, then texture 0 as a null name and texture 1 as its id text,
    // map modes 3 and 2 for Vertex and Fill, the two matrices, blending off as 0, the six blending
    // values and the logic op, speed and period, the two times and the three origins.
    writer.uintVariant(0xff405060u)
        .string(QString())
        .string(textureUuid.toString())
        .u32(3)
        .u32(2)
        .matrix(translation())
        .matrix(scaling())
        .u32(0)
        .u32(GL_FUNC_SUBTRACT)
        .u32(GL_MAX)
        .u32(GL_ONE)
        .u32(GL_ZERO)
        .u32(GL_DST_ALPHA)
        .u32(GL_SRC_COLOR)
        .u32(GL_XOR)
        .f64(0.25)
        .f64(2.5)
        .i64(4000)
        .i64(1700000000123)
        .point(QPointF(0.1, 0.2))
        .point(QPointF(0.3, 0.4))
        .point(QPointF(0.5, 0.6));
    // Only version 101 appends the two wrap modes; older records end after the origins.
    if (version >= 101)
        writer.u32(GL_CLAMP).u32(GL_MIRRORED_REPEAT);
    return writer.bytes();
}

// A brush that differs from a new one, for checks that a read left it alone.
void markRed(Brush &brush)
{
    // Gives both a colour and an update time that a new brush lacks, so comparing with a second
    // marked brush shows any field a failed read wrote.
    brush.setColor1(Qt::red);
    brush.updateDataTime(99);
}

void writeRecord(const Brush &brush, QByteArray &bytes)
{
    // Both helpers fix the stream version at Qt_5_5, because the variant bytes spelled out by
    // handRecord depend on it.
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_5);
    brush.save(stream);
}

// Reads a record; true when it consumed every byte and the stream is fine.
bool readRecord(Brush &brush, const QByteArray &bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_5);
    brush.load(stream);
    // The atEnd check also fails a read that stopped early with status Ok, or a record with
    // trailing bytes.
    return stream.status() == QDataStream::Ok && stream.atEnd();
}

// Every field; colours compared as 8-bit ARGB where the form reduces them.
void compareBrushes(const Brush &actual, const Brush &expected, bool exactColours)
{
    // An exact QColor comparison needs the same spec and the same 16-bit components; the stream
    // form keeps only 8 bits per channel, so stream round trips compare rgba() instead.
    if (exactColours) {
        QCOMPARE(actual.colour1(), expected.colour1());
        QCOMPARE(actual.colour2(), expected.colour2());
    } else {
        QCOMPARE(actual.colour1().rgba(), expected.colour1().rgba());
        QCOMPARE(actual.colour2().rgba(), expected.colour2().rgba());
    }
    // A failing QCOMPARE returns only from this helper; the calling test is still marked as
    // failed.
    QCOMPARE(actual.texture0(), expected.texture0());
    QCOMPARE(actual.texture1(), expected.texture1());
    QCOMPARE(actual.texMapMode0(), expected.texMapMode0());
    QCOMPARE(actual.texMapMode1(), expected.texMapMode1());
    QCOMPARE(actual.texMat0(), expected.texMat0());
    QCOMPARE(actual.texMat1(), expected.texMat1());
    QCOMPARE(actual.blendEnabled(), expected.blendEnabled());
    QCOMPARE(actual.blendEquationRGB(), expected.blendEquationRGB());
    QCOMPARE(actual.blendEquationAlpha(), expected.blendEquationAlpha());
    QCOMPARE(actual.blendSrcRGB(), expected.blendSrcRGB());
    QCOMPARE(actual.blendSrcAlpha(), expected.blendSrcAlpha());
    QCOMPARE(actual.blendDstRGB(), expected.blendDstRGB());
    QCOMPARE(actual.blendDstAlpha(), expected.blendDstAlpha());
    QCOMPARE(actual.logicOp(), expected.logicOp());
    QCOMPARE(actual.speedX(), expected.speedX());
    QCOMPARE(actual.periodX(), expected.periodX());
    QCOMPARE(actual.timeStart(), expected.timeStart());
    QCOMPARE(actual.timeUpdate(), expected.timeUpdate());
    QCOMPARE(actual.originTool(), expected.originTool());
    QCOMPARE(actual.originTexture(), expected.originTexture());
    QCOMPARE(actual.originInput(), expected.originInput());
    QCOMPARE(actual.wrapX(), expected.wrapX());
    QCOMPARE(actual.wrapY(), expected.wrapY());
}

// Every field but the textures differs from a new brush.
void fillAll(Brush &brush, const QSharedPointer<Texture> &image, const QSharedPointer<Texture> &texture)
{
    // Replaces fillExpected's colours with finer values, 0.1234 and 16-bit components 1 to 4,
    // which only the settings form keeps exactly, and sets texture 0 so both names are written.
    fillExpected(brush, texture);
    brush.setTexture0(image);
    brush.setColor1(QColor::fromRgbF(0.1234, 0.5678, 0.9, 0.5));
    brush.setColor2(QColor::fromRgba64(1, 2, 3, 4));
    brush.setTexMapMode0(TexMapMode::Time);
    brush.setTexMapMode1(TexMapMode::Input);
    brush.updateDataTime(1700000000456);
}

} // namespace

// The two record forms of a brush: data stream and settings keys.
class TestBrushRecords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void streamRoundTrip();
    void streamWriterMatchesTheLayout();
    void streamRecordsOfEveryVersion_data();
    void streamRecordsOfEveryVersion();
    void damagedStreamLeavesTheBrush_data();
    void damagedStreamLeavesTheBrush();
    void colourOfAnotherTypeIsRejected_data();
    void colourOfAnotherTypeIsRejected();
    void settingsRoundTrip();
    void settingsWriterKeyByKey_data();
    void settingsWriterKeyByKey();
    void settingsWrittenKeyByKey();
    void settingsTextWrittenByHand();
    void missingKeysGiveDefaults();
    void textureNotInTheLibrary_data();
    void textureNotInTheLibrary();
    void eachReadAddsOneUse();

private:
    // Made again by init before each test and released by cleanup, so use counts never carry over
    // from one test to the next.
    QSharedPointer<TestTexture> mImage;
    QSharedPointer<TestTexture> mTexture;
    // The sources that make the two textures findable by id while a record is read.
    QScopedPointer<TestTextureSource> mImageSource;
    QScopedPointer<TestTextureSource> mTextureSource;
    QScopedPointer<QTemporaryDir> mDir;
    // Lives in a new temporary directory for each test, so every settings test starts from a file
    // that does not exist yet.
    QString settingsPath() const { return mDir->filePath(QStringLiteral("picture.qnk")); }
};

void TestBrushRecords::init()
{
    mImage = QSharedPointer<TestTexture>::create();
    mTexture = QSharedPointer<TestTexture>::create();
    mImageSource.reset(new TestTextureSource(mImage, imageUuid));
    mTextureSource.reset(new TestTextureSource(mTexture, textureUuid));
    mDir.reset(new QTemporaryDir());
}

void TestBrushRecords::cleanup()
{
    // Each source is reset before the texture it was made with, and the directory goes last,
    // taking the INI file with it.
    mImageSource.reset();
    mTextureSource.reset();
    mImage.reset();
    mTexture.reset();
    mDir.reset();
}

void TestBrushRecords::streamRoundTrip()
{
    Brush original;
    fillAll(original, mImage, mTexture);
    QByteArray bytes;
    writeRecord(original, bytes);

    Brush read;
    QVERIFY(readRecord(read, bytes));
    // Colours are compared as 8-bit ARGB, because fillAll's finer components do not survive the
    // stream's uint form.
    compareBrushes(read, original, false);
    // An alpha of 0.5 must come back as 128 after the reduction to 8 bits.
    QCOMPARE(qAlpha(read.colour1().rgba()), 128);
    // Each texture found again gains a use.
    QCOMPARE(mImage->useCount(), 2);
    QCOMPARE(mTexture->useCount(), 2);
}

void TestBrushRecords::streamWriterMatchesTheLayout()
{
    Brush brush;
    fillExpected(brush, mTexture);
    QByteArray bytes;
    writeRecord(brush, bytes);
    // Compared as hex so that a mismatch shows the differing bytes; the writer must produce
    // exactly the version 101 layout.
    QCOMPARE(bytes.toHex(), handRecord(101).toHex());
}

void TestBrushRecords::streamRecordsOfEveryVersion_data()
{
    QTest::addColumn<quint32>("version");
    QTest::addColumn<bool>("clampedBefore");
    QTest::addColumn<GLenum>("wrapX");
    QTest::addColumn<GLenum>("wrapY");
    // With clampedBefore, both wrap modes are GL_CLAMP_TO_EDGE before the read; version 101
    // overwrites them, while version 100 keeps whatever the brush had, GL_REPEAT for a new brush.
    QTest::newRow("101") << 101u << true << GLenum(GL_CLAMP) << GLenum(GL_MIRRORED_REPEAT);
    QTest::newRow("100 into a new brush") << 100u << false << GLenum(GL_REPEAT) << GLenum(GL_REPEAT);
    QTest::newRow("100 keeps the wrap modes") << 100u << true << GLenum(GL_CLAMP_TO_EDGE) << GLenum(GL_CLAMP_TO_EDGE);
    // The unversioned form is read only into a new brush, so it checks only that the wrap modes
    // stay at GL_REPEAT.
    QTest::newRow("no version") << 0u << false << GLenum(GL_REPEAT) << GLenum(GL_REPEAT);
}

void TestBrushRecords::streamRecordsOfEveryVersion()
{
    QFETCH(quint32, version);
    QFETCH(bool, clampedBefore);
    QFETCH(GLenum, wrapX);
    QFETCH(GLenum, wrapY);
    Brush expected;
    fillExpected(expected, mTexture);
    expected.setWrapX(wrapX);
    expected.setWrapY(wrapY);
    // Sets the record's update time again after the wrap setters, so the comparison does not
    // depend on whether those setters touch it.
    expected.updateDataTime(1700000000123);

    Brush brush;
    if (clampedBefore) {
        brush.setWrapX(GL_CLAMP_TO_EDGE);
        brush.setWrapY(GL_CLAMP_TO_EDGE);
    }
    QVERIFY(readRecord(brush, handRecord(version)));
    // Exact colours are right here, since fillExpected already uses 8-bit channels like the
    // record's.
    compareBrushes(brush, expected, true);
}

void TestBrushRecords::damagedStreamLeavesTheBrush_data()
{
    QTest::addColumn<int>("length");
    // Offsets in the 101 record: version at 0 to 3, colour 1 at 4 to 12, colour 2 at 13 to 21 and
    // texture 0's null name at 22 to 25, so 30 stops just after the length of texture 1's name.
    const int full = handRecord(101).size();
    QTest::newRow("empty") << 0;
    QTest::newRow("half a version") << 2;
    QTest::newRow("version only") << 4;
    QTest::newRow("inside colour 1") << 9;
    QTest::newRow("inside a name") << 30;
    QTest::newRow("half") << full / 2;
    // The missing last byte lies in wrapY, so the read must also fail on the final field.
    QTest::newRow("one byte short") << full - 1;
}

void TestBrushRecords::damagedStreamLeavesTheBrush()
{
    QFETCH(int, length);
    Brush brush;
    // brush and before are marked in the same way, so compareBrushes catches any field the failed
    // read wrote.
    markRed(brush);
    Brush before;
    markRed(before);

    // The warning is required: ignoreMessage also fails the test if it never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Brush record .* damaged or short")));
    QDataStream stream(handRecord(101).left(length));
    stream.setVersion(QDataStream::Qt_5_5);
    brush.load(stream);
    // Here only the stream status is checked, since every cut leaves the stream short.
    QVERIFY(stream.status() != QDataStream::Ok);
    compareBrushes(brush, before, true);
    // The texture must gain no use, even for the longer cuts that hold all of texture 1's id.
    QCOMPARE(mTexture->useCount(), 0);
}

void TestBrushRecords::colourOfAnotherTypeIsRejected_data()
{
    QTest::addColumn<int>("colour");
    QTest::addColumn<QByteArray>("variant");
    QTest::addColumn<QString>("message");
    // Type 11 is QStringList, 9 QVariantList, 10 QString; 1024 a user type by name.
    QTest::newRow("colour 1 claims 2^30 strings")
        << 1 << ByteWriter().u32(11).u8(0).u32(0x40000000).bytes() << "brush colour 1 holds type 11";
    QTest::newRow("colour 2 claims 2^31 - 1 variants")
        << 2 << ByteWriter().u32(9).u8(0).u32(0x7FFFFFFF).bytes() << "brush colour 2 holds type 9";
    QTest::newRow("colour 1 is a whole string")
        << 1 << ByteWriter().u32(10).u8(0).string("red").bytes() << "brush colour 1 holds type 10";
    QByteArray name("QUuid");
    // The user type's name follows the flag, with a 4-byte length of 6 that counts the five
    // letters of QUuid and the trailing NUL.
    QTest::newRow("colour 2 is a user type")
        << 2 << ByteWriter().u32(1024).u8(0).u32(6).bytes() + name + '\0' << "brush colour 2 holds type 1024";
}

void TestBrushRecords::colourOfAnotherTypeIsRejected()
{
    QFETCH(int, colour);
    QFETCH(QByteArray, variant);
    QFETCH(QString, message);
    // Version, then two unsigned int variants of 9 bytes each.
    QByteArray record = handRecord(101);
    // Colour 1 starts after the 4-byte version and colour 2 nine bytes later, so for colour 2 the
    // bytes 13 to 21 are replaced; a longer variant moves the rest of the record along.
    record.replace(4 + 9 * (colour - 1), 9, variant);
    Brush brush;
    markRed(brush);
    Brush before;
    markRed(before);

    // Both warnings are expected: the colour's own, naming the type found, and the general one for
    // a damaged record.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Damaged record: " + message + ", expected uint or QColor"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Brush record .* damaged or short")));
    QDataStream stream(record);
    stream.setVersion(QDataStream::Qt_5_5);
    // Besides load returning false, ReadCorruptData rather than a short read shows the type was
    // refused before its payload was read.
    QVERIFY(!brush.load(stream));
    QCOMPARE(stream.status(), QDataStream::ReadCorruptData);
    compareBrushes(brush, before, true);
}

void TestBrushRecords::settingsRoundTrip()
{
    Brush original;
    fillAll(original, mImage, mTexture);
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("brush"));
        original.saveSettings(settings);
    }
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("brush"));
    Brush read;
    read.loadSettings(settings);
    // Exact colours: unlike the stream, the settings form keeps fillAll's finer components.
    compareBrushes(read, original, true);
    QCOMPARE(mImage->useCount(), 2);
    QCOMPARE(mTexture->useCount(), 2);
}

void TestBrushRecords::settingsWriterKeyByKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("texture0") << "texture0" << "";
    QTest::newRow("texture1") << "texture1" << textureUuid.toString();
    QTest::newRow("texmap0") << "texmap0" << "3";
    QTest::newRow("texmap1") << "texmap1" << "2";
    QTest::newRow("blend-enabled") << "blend-enabled" << "false";
    QTest::newRow("blend-equation-rgb") << "blend-equation-rgb" << "32778";
    QTest::newRow("blend-equation-alpha") << "blend-equation-alpha" << "32776";
    QTest::newRow("blend-func-src-rgb") << "blend-func-src-rgb" << "1";
    QTest::newRow("blend-func-src-alpha") << "blend-func-src-alpha" << "0";
    QTest::newRow("blend-func-dst-rgb") << "blend-func-dst-rgb" << "772";
    QTest::newRow("blend-func-dst-alpha") << "blend-func-dst-alpha" << "768";
    QTest::newRow("blend-logic-op") << "blend-logic-op" << "5382";
    QTest::newRow("speedX") << "speedX" << "0.25";
    QTest::newRow("periodX") << "periodX" << "2.5";
    QTest::newRow("time-start") << "time-start" << "4000";
    QTest::newRow("time-update") << "time-update" << "1700000000123";
    QTest::newRow("wrapX") << "wrapX" << "10496";
    QTest::newRow("wrapY") << "wrapY" << "33648";
    // clang-format on
}

void TestBrushRecords::settingsWriterKeyByKey()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    Brush brush;
    fillExpected(brush, mTexture);
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("brush"));
        brush.saveSettings(settings);
    }
    // The plain values as they stand in the file.
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // Split on newlines so that a row matches only a whole key=text line of the file.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("[brush]")));
    QVERIFY2(lines.contains(key + QLatin1Char('=') + text), qPrintable(key));

    // Colours, matrices and points are stored as their QVariant.
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("brush"));
    QCOMPARE(settings.value(QStringLiteral("colour1")).value<QColor>(), brush.colour1());
    QCOMPARE(settings.value(QStringLiteral("colour2")).value<QColor>(), brush.colour2());
    QCOMPARE(settings.value(QStringLiteral("texmat0")).value<QMatrix4x4>(), translation());
    QCOMPARE(settings.value(QStringLiteral("texmat1")).value<QMatrix4x4>(), scaling());
    QCOMPARE(settings.value(QStringLiteral("origin-tool")).toPointF(), QPointF(0.1, 0.2));
    QCOMPARE(settings.value(QStringLiteral("origin-texture")).toPointF(), QPointF(0.3, 0.4));
    QCOMPARE(settings.value(QStringLiteral("origin-input")).toPointF(), QPointF(0.5, 0.6));
    // The 18 plain keys of the rows plus 2 colours, 2 matrices and 3 origins make 25, so the
    // writer adds no other key.
    QCOMPARE(settings.childKeys().size(), 25);
}

void TestBrushRecords::settingsWrittenKeyByKey()
{
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("brush"));
        // Writes by hand what the brush writes for fillExpected, so the read must give exactly
        // that brush; colour 2 without an alpha gets the opaque alpha fillExpected sets.
        settings.setValue(QStringLiteral("texture0"), QString());
        settings.setValue(QStringLiteral("texture1"), textureUuid.toString());
        settings.setValue(QStringLiteral("texmap0"), 3);
        settings.setValue(QStringLiteral("texmap1"), 2);
        settings.setValue(QStringLiteral("texmat0"), QVariant(translation()));
        settings.setValue(QStringLiteral("texmat1"), QVariant(scaling()));
        settings.setValue(QStringLiteral("colour1"), QVariant(QColor(0x10, 0x20, 0x30, 0x80)));
        settings.setValue(QStringLiteral("colour2"), QVariant(QColor(0x40, 0x50, 0x60)));
        settings.setValue(QStringLiteral("blend-enabled"), false);
        settings.setValue(QStringLiteral("blend-equation-rgb"), 32778);
        settings.setValue(QStringLiteral("blend-equation-alpha"), 32776);
        settings.setValue(QStringLiteral("blend-func-src-rgb"), 1);
        settings.setValue(QStringLiteral("blend-func-src-alpha"), 0);
        settings.setValue(QStringLiteral("blend-func-dst-rgb"), 772);
        settings.setValue(QStringLiteral("blend-func-dst-alpha"), 768);
        settings.setValue(QStringLiteral("blend-logic-op"), 5382);
        settings.setValue(QStringLiteral("speedX"), 0.25);
        settings.setValue(QStringLiteral("periodX"), 2.5);
        settings.setValue(QStringLiteral("time-start"), qint64(4000));
        settings.setValue(QStringLiteral("time-update"), qint64(1700000000123));
        settings.setValue(QStringLiteral("origin-tool"), QPointF(0.1, 0.2));
        settings.setValue(QStringLiteral("origin-texture"), QPointF(0.3, 0.4));
        settings.setValue(QStringLiteral("origin-input"), QPointF(0.5, 0.6));
        settings.setValue(QStringLiteral("wrapX"), 10496);
        settings.setValue(QStringLiteral("wrapY"), 33648);
    }
    Brush expected;
    fillExpected(expected, mTexture);
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("brush"));
    Brush brush;
    brush.loadSettings(settings);
    compareBrushes(brush, expected, true);
}

void TestBrushRecords::settingsTextWrittenByHand()
{
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    // Only some keys, in no set order; every key left out must come out as in a new brush.
    file.write("[brush]\n"
               "texture1={0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3}\n"
               "texmap1=1\n"
               "blend-enabled=false\n"
               "speedX=-0.5\n"
               "time-update=1234\n"
               "periodX=0.5\n"
               "wrapY=33071\n");
    file.close();

    Brush expected;
    expected.setTexture1(mTexture);
    // The expected brush ties texmap1=1 to Fit and wrapY=33071 to GL_CLAMP_TO_EDGE.
    expected.setTexMapMode1(TexMapMode::Fit);
    expected.setBlendingEnabled(false);
    expected.setSpeedX(-0.5);
    expected.setPeriodX(0.5);
    expected.setWrapY(GL_CLAMP_TO_EDGE);
    // The update time comes from the file's time-update key rather than the clock, because that
    // key is present.
    expected.updateDataTime(1234);

    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("brush"));
    Brush brush;
    brush.loadSettings(settings);
    compareBrushes(brush, expected, true);
}

void TestBrushRecords::missingKeysGiveDefaults()
{
    Brush brush;
    // Reading this brush full of set values from an empty file shows that each missing key resets
    // its field instead of leaving it alone, except for the textures.
    fillAll(brush, mImage, mTexture);
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("brush"));
    // Without a time-update key the read stamps the current time, so the call is bracketed by two
    // clock readings.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    brush.loadSettings(settings);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    // Every field as in a new brush, the textures kept as they were.
    Brush expected;
    expected.setTexture0(mImage);
    expected.setTexture1(mTexture);
    // Copies the brush's own stamped time, so compareBrushes checks only the other fields.
    expected.updateDataTime(brush.timeUpdate());
    compareBrushes(brush, expected, true);
    QVERIFY(brush.timeUpdate() >= before && brush.timeUpdate() <= after);
    // Spells out a few defaults that compareBrushes only compares with another new brush.
    QCOMPARE(brush.wrapX(), GLenum(GL_REPEAT));
    QCOMPARE(brush.periodX(), 1.0);
    QCOMPARE(brush.blendEnabled(), true);
}

void TestBrushRecords::textureNotInTheLibrary_data()
{
    QTest::addColumn<bool>("settingsForm");
    QTest::addColumn<QString>("name");
    // Whether a library holds a stand-in of the id, as it does for an entry
    // of the picture whose media could not be had.
    QTest::addColumn<bool>("entryNamed");
    // What the user is told; nothing when empty.
    QTest::addColumn<QString>("message");
    // A new random id that no source offers.
    const QString unknown = QUuid::createUuid().toString();
    // The message for an unknown id speaks of a live picture and never shows the id itself.
    const QString live = "a live picture from another program, which pictures do not keep";
    // clang-format off
    QTest::newRow("stream, id of no entry") << false << unknown << false << live;
    QTest::newRow("stream, entry without its media") << false << unknown << true << QString();
    QTest::newRow("stream, not an id") << false << "brush.png" << false << "brush.png is not a library id";
    QTest::newRow("settings, id of no entry") << true << unknown << false << live;
    QTest::newRow("settings, entry without its media") << true << unknown << true << QString();
    QTest::newRow("settings, not an id") << true << "brush.png" << false << "brush.png is not a library id";
    // clang-format on
}

void TestBrushRecords::textureNotInTheLibrary()
{
    QFETCH(bool, settingsForm);
    QFETCH(QString, name);
    QFETCH(bool, entryNamed);
    QFETCH(QString, message);
    // A brush with texture 1 set, reading a record that names a texture no
    // source gives: the user is told in words of their own, never an id, and
    // not again for an entry whose media the library told of. An id is kept
    // by a stand-in named by it, which the brush writes back; any other name
    // leaves the texture as it was.
    QSharedPointer<Texture> libraryStandIn;
    // Kept in a local for the whole test, standing for the library's entry of that id.
    if (entryNamed)
        libraryStandIn = TextureStandIn::of(QUuid(name));
    Brush brush;
    brush.setTexture1(mTexture);
    // told holds what this log gathered during the read below.
    const WarningLog log;
    if (settingsForm) {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        // Written outside any group, so loadSettings reads texture1 from the top level.
        settings.setValue(QStringLiteral("texture1"), name);
        brush.loadSettings(settings);
    } else {
        ByteWriter writer;
        // A 101 record with white opaque colours, a null texture 0 and the name under test as
        // texture 1.
        writer.u32(101).uintVariant(0xffffffffu).uintVariant(0xffffffffu).string(QString()).string(name);
        QByteArray bytes = writer.bytes();
        Brush plain;
        QByteArray tail;
        writeRecord(plain, tail);
        // The rest of a plain record: after version, two colours, two null names.
        bytes.append(tail.mid(4 + 9 + 9 + 4 + 4));
        QVERIFY(readRecord(brush, bytes));
    }
    const QStringList told = log.warnings();
    QCOMPARE(told.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QVERIFY2(told.first().contains(message) && !told.first().contains(QLatin1Char('{')), qPrintable(told.first()));
    // The count stays at the setter's single use: the read neither adds nor drops a use of the old
    // texture.
    QCOMPARE(mTexture->useCount(), 1);
    // A name that does not parse as a UUID gives a null QUuid and leaves texture 1 as it was.
    if (QUuid(name).isNull()) {
        QCOMPARE(brush.texture1(), mTexture.staticCast<Texture>());
        return;
    }
    QCOMPARE(brush.texture1(), TextureStandIn::of(QUuid(name)));
    QCOMPARE(brush.texture1()->objectName(), name);
    QVERIFY(brush.texture1()->imageSize().isEmpty());
    QSettings written(settingsPath(), QSettings::IniFormat);
    brush.saveSettings(written);
    QCOMPARE(written.value(QStringLiteral("texture1")).toString(), name);
}

void TestBrushRecords::eachReadAddsOneUse()
{
    const QByteArray bytes = handRecord(101);
    Brush first;
    Brush second;
    QVERIFY(readRecord(first, bytes));
    QVERIFY(readRecord(second, bytes));
    // Two brushes reading the same record make two uses, since neither brush had a texture before.
    QCOMPARE(mTexture->useCount(), 2);
    // Reading again over a found texture drops the old pointer without a use.
    QVERIFY(readRecord(first, bytes));
    QCOMPARE(mTexture->useCount(), 3);
}

QUENWICK_TEST_MAIN(TestBrushRecords)
#include "tst_brushrecords.moc"
