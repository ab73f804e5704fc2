/*
 * Builds layer records field by field with QDataStream and checks that Layer::load reads each
 * field, keeps defaults for damaged or non-finite input, and writes the same bytes back with save.
 * A second group writes layers with saveSettings into INI files in a temporary directory and reads
 * them with loadSettings in two passes. Pass 0 sets values, identity and the mask's identity, and
 * pass 1 adds the shapes of the layer and of its mask. Writer and reader streams are always pinned
 * to one QDataStream version, and each settings test takes a file of its own so no keys carry
 * over.
 */
#include "../tools/testshape.h"
#include "app/app.h"
#include "picture/layers/layer.h"
#include "testenvironment.h"

#include <QSettings>
#include <QTemporaryDir>

// The "LAYR" stream record and the settings keys of a layer and its mask.
// Runs without an OpenGL context: reading a layer needs none.
class TestLayerRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void streamRecordLayout();
    void streamVersion100();
    void streamDamage_data();
    void streamDamage();
    void streamNonFiniteValues();
    void settingsRoundTrip();
    void settingsPassOrder();
    void settingsMissingAndBadKeys_data();
    void settingsMissingAndBadKeys();
    void neverUpdatedLayerSavesItsDefaultMask();

private:
    // A written record kept with the shapes put into it, so reads can be compared shape by shape
    // and the identity checked.
    struct Record
    {
        QByteArray bytes;
        QUuid uuid;
        QList<QSharedPointer<Tool>> shapes;
    };
    // A version 101 record written field by field: two shapes, one of a known
    // class and one plain, each after its class name.
    Record makeRecord(double mix = 0.3, double opacity = 0.5);
    // Collects shapes through LayerBase::tools. A layer of any other class gives an empty list.
    static QList<QSharedPointer<Tool>> shapesOf(InterfaceLayer *layer);
    // Compares class name, identity and vertices in order. A failed QCOMPARE here returns from
    // this helper only, though the failure is still recorded.
    static void compareShapes(const QList<QSharedPointer<Tool>> &read, const QList<QSharedPointer<Tool>> &written);
    QString settingsFile();

    // Deleted with every file in it when the test object goes. mFiles numbers the files handed
    // out.
    QTemporaryDir mDir;
    int mFiles = 0;
};

namespace {

// Gives writer and reader the same stream version, so both encode fields alike whatever the
// library default is.
QDataStream &pinned(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_5);
    return stream;
}

} // namespace

void TestLayerRecords::initTestCase()
{
    QVERIFY(mDir.isValid());
}

QString TestLayerRecords::settingsFile()
{
    // Pre-increment makes the first file layers1.ini and gives a new name on every call.
    return mDir.filePath(QString("layers%1.ini").arg(++mFiles));
}

TestLayerRecords::Record TestLayerRecords::makeRecord(double mix, double opacity)
{
    Record record;
    record.uuid = QUuid::createUuid();
    QSharedPointer<TestShape> labelled = QSharedPointer<TestShape>::create();
    labelled->setGeometry(GL_TRIANGLES, QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)}));
    labelled->mLabel = "first";
    labelled->finishEditing();
    QSharedPointer<Tool> plain = QSharedPointer<Tool>::create();
    plain->finishEditing();
    record.shapes = {labelled, plain};

    QDataStream out(&record.bytes, QIODevice::WriteOnly);
    // Field sizes in order: magic 4, version 4, opacity 8, opacity scale 8, speed 8, a 64-bit
    // value 8, layer1 4, layer2 4, mix 8, identity 16 and shape count 4. This puts the count at
    // offset 72.
    pinned(out) << quint32(0x4C415952) << quint32(101) << opacity << 0.25 << 0.9 << qint64(123456789012) << qint32(2)
                << qint32(-1) << mix << record.uuid << quint32(2);
    // Each shape is preceded by its class name. The read-back check on mLabel shows the labelled
    // shape comes back as its own class.
    out << QString("TestShape");
    labelled->save(out);
    out << QString("Tool");
    plain->save(out);
    return record;
}

QList<QSharedPointer<Tool>> TestLayerRecords::shapesOf(InterfaceLayer *layer)
{
    QList<QSharedPointer<Tool>> shapes;
    if (LayerBase *base = dynamic_cast<LayerBase *>(layer))
        base->tools(shapes);
    return shapes;
}

void TestLayerRecords::compareShapes(const QList<QSharedPointer<Tool>> &read,
                                     const QList<QSharedPointer<Tool>> &written)
{
    QCOMPARE(read.size(), written.size());
    for (int i = 0; i < read.size(); ++i) {
        QCOMPARE(read.at(i)->metaObject()->className(), written.at(i)->metaObject()->className());
        QCOMPARE(read.at(i)->uuid(), written.at(i)->uuid());
        QCOMPARE(read.at(i)->vertices(), written.at(i)->vertices());
    }
}

void TestLayerRecords::streamRecordLayout()
{
    const Record record = makeRecord();
    // The first eight bytes are the magic and the version as QDataStream writes them, most
    // significant byte first.
    QCOMPARE(record.bytes.left(8), QByteArray::fromHex("4c41595200000065"));

    QDataStream in(record.bytes);
    Layer layer;
    // Set before load because the control path is built from the object name.
    layer.setObjectName("Layer 4");
    layer.load(&pinned(in));
    QCOMPARE(in.status(), QDataStream::Ok);
    // load must consume the whole record, shapes included.
    QVERIFY(in.atEnd());
    QCOMPARE(layer.opacity(), 0.5);
    QCOMPARE(layer.opacityScale(), 0.25);
    QCOMPARE(layer.speed(), 0.9);
    // The crossfade positions are kept as stored, and the reader does not wrap 2 and −1.
    QCOMPARE(layer.crossfade().layer1(), 2);
    QCOMPARE(layer.crossfade().layer2(), -1);
    QCOMPARE(layer.crossfade().mix(), 0.3);
    QCOMPARE(layer.uuid(), record.uuid);
    QCOMPARE(layer.controlPath(), QString("/Layer 4"));
    compareShapes(shapesOf(&layer), record.shapes);
    QCOMPARE(qobject_cast<TestShape *>(shapesOf(&layer).first().data())->mLabel, QString("first"));
    // The last shape is current, although it is finished.
    QCOMPARE(layer.currentTool(), shapesOf(&layer).last().staticCast<InterfaceTool>());
    // Reading a record does not give the layer a mask.
    QVERIFY(!layer.mask());

    // Written again, the record is the same bytes.
    QByteArray written;
    QDataStream out(&written, QIODevice::WriteOnly);
    layer.save(&pinned(out));
    // The 64-bit field is not read back directly, but this byte comparison shows it survives load
    // and save.
    QCOMPARE(written, record.bytes);
}

// Version 100 has no identity and no class names: the shape count sits at
// offset 56 and every shape is read as a plain one.
void TestLayerRecords::streamVersion100()
{
    QSharedPointer<Tool> shape = QSharedPointer<Tool>::create();
    shape->finishEditing();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Without the 16-byte identity the count sits 16 bytes earlier, at offset 56.
    pinned(out) << quint32(0x4C415952) << quint32(100) << 0.5 << 0.5 << 0.0 << qint64(0) << qint32(1) << qint32(0)
                << 0.75 << quint32(2);
    shape->save(out);
    shape->save(out);
    QCOMPARE(bytes.mid(56, 4), QByteArray::fromHex("00000002"));

    Layer layer;
    const QUuid uuid = layer.uuid();
    QSharedPointer<Tool> earlier = QSharedPointer<Tool>::create();
    earlier->finishEditing();
    // A shape added before load stays first, because load appends the record's shapes after it.
    layer.addTool(earlier);
    QDataStream in(bytes);
    layer.load(&pinned(in));
    QVERIFY(in.atEnd());
    // Version 100 carries no identity, so the layer keeps its own.
    QCOMPARE(layer.uuid(), uuid);
    QCOMPARE(layer.crossfade().mix(), 0.75);
    const QList<QSharedPointer<Tool>> shapes = shapesOf(&layer);
    QCOMPARE(shapes.size(), 3);
    QCOMPARE(shapes.first(), earlier);
    QCOMPARE(shapes.at(1)->metaObject()->className(), "Tool");
    // The shape saved twice gives two shapes with the same identity.
    QCOMPARE(shapes.at(2)->uuid(), shape->uuid());
}

void TestLayerRecords::streamDamage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valuesRead");
    QTest::addColumn<int>("shapes");

    const Record record = makeRecord();
    // The offset of the shape count, from the layout written in makeRecord.
    const int countOffset = 72;
    QByteArray huge = record.bytes;
    huge.replace(countOffset, 4, QByteArray::fromHex("ffffffff"));
    // A count larger than the shapes present leaves no shape at all, while the values before it
    // are still taken.
    QTest::newRow("shape count beyond the data") << huge << true << 0;
    QByteArray billion = record.bytes;
    billion.replace(countOffset, 4, QByteArray::fromHex("3b9aca00"));
    QTest::newRow("a billion shapes") << billion << true << 0;
    QByteArray more = record.bytes;
    more.replace(countOffset, 4, QByteArray::fromHex("00000003"));
    // Three shapes promised and two present: the two that read are kept.
    QTest::newRow("one shape more than written") << more << true << 2;
    QByteArray badShape = record.bytes;
    // Count (4 bytes), the class name's length (4 bytes) and its 9 UTF-16 characters (18 bytes)
    // put the first shape at 98.
    const int firstShape = countOffset + 4 + 4 + 2 * QString("TestShape").size();
    QCOMPARE(badShape.mid(firstShape, 4), QByteArray("TOOL"));
    badShape.replace(firstShape, 4, "JUNK");
    // A shape that fails to read leaves the layer with no shapes; the valid shape after it is not
    // kept either.
    QTest::newRow("damaged first shape") << badShape << true << 0;
    QByteArray magic = record.bytes;
    // A wrong magic, an older version or a record cut short inside the values leaves every value
    // at a new layer's default: opacity 1 and speed 0.
    magic.replace(0, 4, "LYRS");
    QTest::newRow("another magic") << magic << false << 0;
    QByteArray old = record.bytes;
    old.replace(4, 4, QByteArray::fromHex("00000063"));
    QTest::newRow("version 99") << old << false << 0;
    // 30 bytes stop inside the speed field, which spans offsets 24 to 31.
    QTest::newRow("ends in the values") << record.bytes.left(30) << false << 0;
}

void TestLayerRecords::streamDamage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valuesRead);
    Layer layer;
    QDataStream in(bytes);
    layer.load(&pinned(in));
    QCOMPARE(layer.opacity(), valuesRead ? 0.5 : 1.0);
    QCOMPARE(layer.speed(), valuesRead ? 0.9 : 0.0);
    QTEST(int(shapesOf(&layer).size()), "shapes");
}

void TestLayerRecords::streamNonFiniteValues()
{
    const Record record = makeRecord(qInf(), qQNaN());
    Layer layer;
    QDataStream in(record.bytes);
    layer.load(&pinned(in));
    // Each non-finite field falls back to its own default, while the other fields and both shapes
    // are still read.
    QCOMPARE(layer.crossfade().mix(), 0.0);
    QCOMPARE(layer.opacity(), 1.0);
    QCOMPARE(layer.speed(), 0.9);
    QCOMPARE(shapesOf(&layer).size(), 2);
}

// Two layers with masks and shapes written as the layer panel writes them,
// then read into fresh layers in two passes.
void TestLayerRecords::settingsRoundTrip()
{
    QList<QSharedPointer<Layer>> written;
    for (int i = 0; i < 2; ++i) {
        // Mixes of 0.1 and 0.2 make the two layers' records differ.
        const Record record = makeRecord(0.1 * (i + 1));
        QSharedPointer<Layer> layer = QSharedPointer<Layer>::create();
        QDataStream in(record.bytes);
        layer->load(&pinned(in));
        // Set after load so the scale written differs from the record's 0.25: 0.5 and 1.5.
        layer->setOpacityScale(0.5 + i);
        written.append(layer);
    }
    const QString fileName = settingsFile();
    {
        QSettings settings(fileName, QSettings::IniFormat);
        settings.beginWriteArray("layers");
        for (int i = 0; i < written.size(); ++i) {
            settings.setArrayIndex(i);
            settings.setValue("id", i);
            // The first save happens without the extra mask shape, and mask() is only used after
            // it.
            written.at(i)->saveSettings(&settings);
            QSharedPointer<TestShape> maskShape = QSharedPointer<TestShape>::create();
            maskShape->mLabel = "mask";
            maskShape->finishEditing();
            written.at(i)->mask()->addTool(maskShape);
            // Saved again with the mask's own shape on top of its default polygon.
            written.at(i)->saveSettings(&settings);
        }
        settings.endArray();
    }

    QSettings settings(fileName, QSettings::IniFormat);
    QList<QSharedPointer<Layer>> read;
    for (int pass = 0; pass < 2; ++pass) {
        // beginReadArray is called again in each pass, because each pass reads the whole array
        // once.
        QCOMPARE(settings.beginReadArray("layers"), 2);
        for (int i = 0; i < 2; ++i) {
            settings.setArrayIndex(i);
            // The same objects are read in both passes, so pass 1 adds to what pass 0 set up.
            if (pass == 0)
                read.append(QSharedPointer<Layer>::create());
            read.at(i)->loadSettings(&settings, pass);
        }
        settings.endArray();
    }

    for (int i = 0; i < 2; ++i) {
        const Layer &a = *read.at(i);
        const Layer &b = *written.at(i);
        QCOMPARE(a.uuid(), b.uuid());
        QCOMPARE(a.opacity(), b.opacity());
        QCOMPARE(a.opacityScale(), b.opacityScale());
        QCOMPARE(a.speed(), b.speed());
        QCOMPARE(a.crossfade().layer1(), b.crossfade().layer1());
        QCOMPARE(a.crossfade().layer2(), b.crossfade().layer2());
        QCOMPARE(a.crossfade().mix(), b.crossfade().mix());
        compareShapes(shapesOf(read.at(i).data()), shapesOf(written.at(i).data()));
        QCOMPARE(a.mask()->uuid(), b.mask()->uuid());
        // Equal mask shapes show that the second save at the same index replaced the first rather
        // than adding to it.
        compareShapes(shapesOf(a.mask().data()), shapesOf(b.mask().data()));
        QCOMPARE(qobject_cast<TestShape *>(shapesOf(a.mask().data()).last().data())->mLabel, QString("mask"));
    }
}

void TestLayerRecords::settingsPassOrder()
{
    const Record record = makeRecord();
    Layer source;
    QDataStream in(record.bytes);
    source.load(&pinned(in));
    const QString fileName = settingsFile();
    {
        QSettings settings(fileName, QSettings::IniFormat);
        // No array or group is opened, so the keys sit at the top level.
        source.saveSettings(&settings);
    }
    QSettings settings(fileName, QSettings::IniFormat);
    Layer layer;
    layer.loadSettings(&settings, 0);
    QCOMPARE(layer.uuid(), record.uuid);
    QCOMPARE(layer.opacity(), 0.5);
    QVERIFY(layer.mask());
    QCOMPARE(layer.mask()->uuid(), source.mask()->uuid());
    // Pass 0 reads no shape into the layer or its mask, though the mask already exists with its
    // saved identity.
    QVERIFY(shapesOf(&layer).isEmpty());
    QVERIFY(shapesOf(layer.mask().data()).isEmpty());

    const QSharedPointer<InterfaceLayer> mask = layer.mask();
    layer.loadSettings(&settings, 1);
    // Pass 1 fills the mask made in pass 0 rather than replacing it.
    QCOMPARE(layer.mask(), mask);
    compareShapes(shapesOf(&layer), record.shapes);
    // The source's mask was saved with one shape, and pass 1 reads it back.
    QCOMPARE(shapesOf(layer.mask().data()).size(), 1);
}

void TestLayerRecords::settingsMissingAndBadKeys_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("opacityScale");
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("layer1");
    QTest::addColumn<double>("mix");

    const QVariantMap all{{"opacity", 0.5}, {"opacity-scale", 0.25}, {"speed", 0.9},
                          {"layer1", 2},    {"layer2", 1},           {"mix", 0.3}};
    QTest::newRow("all keys") << all << 0.5 << 0.25 << 0.9 << 2 << 0.3;
    // No keys give a new layer's values: opacity 1, opacity scale 1, speed 0, layer1 0 and mix 0.
    QTest::newRow("no keys: a new layer's values") << QVariantMap{} << 1.0 << 1.0 << 0.0 << 0 << 0.0;
    QVariantMap noOpacity = all;
    noOpacity.remove("opacity");
    QTest::newRow("no opacity: fully opaque") << noOpacity << 1.0 << 0.25 << 0.9 << 2 << 0.3;
    QVariantMap infiniteMix = all;
    infiniteMix["mix"] = qInf();
    QTest::newRow("infinite mix") << infiniteMix << 0.5 << 0.25 << 0.9 << 2 << 0.0;
    QVariantMap nanOpacity = all;
    nanOpacity["opacity"] = qQNaN();
    // A NaN opacity is treated like a missing one.
    QTest::newRow("opacity not a number") << nanOpacity << 1.0 << 0.25 << 0.9 << 2 << 0.3;
    QVariantMap texts = all;
    texts["opacity-scale"] = "half";
    texts["layer1"] = "first";
    // Text where a number belongs falls back to the default: 1.0 for the scale and 0 for layer1.
    // The other keys are still read.
    QTest::newRow("texts") << texts << 0.5 << 1.0 << 0.9 << 0 << 0.3;
}

void TestLayerRecords::settingsMissingAndBadKeys()
{
    QFETCH(QVariantMap, keys);
    const QString fileName = settingsFile();
    const QUuid uuid = QUuid::createUuid();
    {
        QSettings settings(fileName, QSettings::IniFormat);
        // The group scopes every key, and loadSettings reads within whatever group is current.
        settings.beginGroup("layer");
        settings.setValue("uuid", uuid);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    QSettings settings(fileName, QSettings::IniFormat);
    settings.beginGroup("layer");
    Layer layer;
    // Both passes run in order on the same settings object.
    layer.loadSettings(&settings, 0);
    layer.loadSettings(&settings, 1);
    QCOMPARE(layer.uuid(), uuid);
    QTEST(layer.opacity(), "opacity");
    QTEST(layer.opacityScale(), "opacityScale");
    QTEST(layer.speed(), "speed");
    QTEST(layer.crossfade().layer1(), "layer1");
    QFETCH(double, mix);
    QCOMPARE(layer.crossfade().mix(), mix);
    // Without a mask group the layer still gets a mask, an empty one.
    QVERIFY(layer.mask());
    QVERIFY(shapesOf(layer.mask().data()).isEmpty());
}

// A layer saved before its first update stores the mask it would be given.
void TestLayerRecords::neverUpdatedLayerSavesItsDefaultMask()
{
    const QString fileName = settingsFile();
    Layer layer;
    {
        QSettings settings(fileName, QSettings::IniFormat);
        layer.saveSettings(&settings);
    }
    QSettings settings(fileName, QSettings::IniFormat);
    // Every value key and the identity are written, even for a layer that was never loaded or
    // changed.
    const QStringList keys{"opacity", "opacity-scale", "speed", "layer1", "layer2", "mix", "uuid"};
    for (const QString &key : keys)
        QVERIFY2(settings.contains(key), qPrintable(key));
    // The mask's keys sit in a mask group: its identity and a tools array with one entry naming
    // the class of its single shape.
    settings.beginGroup("mask");
    QCOMPARE(settings.value("uuid").toUuid(), layer.mask()->uuid());
    QCOMPARE(settings.beginReadArray("tools"), 1);
    settings.setArrayIndex(0);
    QCOMPARE(settings.value("class").toString(),
             QString::fromLatin1(shapesOf(layer.mask().data()).first()->metaObject()->className()));
    settings.endArray();
}

QUENWICK_TEST_MAIN(TestLayerRecords)
#include "tst_layerrecords.moc"
