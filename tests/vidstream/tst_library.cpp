/*
 * Checks the built shared library at VIDSTREAM_LIBRARY from outside. nm lists its defined dynamic
 * symbols, which after filtering and sorting must equal mExports. QLibrary then binds each name
 * and calls two of them through a locally declared Format.
 */
#include <QLibrary>
#include <QProcess>
#include <QtTest>

// The shared library as an outside program sees it: exactly the 20 functions
// are exported, and each can be bound by name.
class TestLibrary : public QObject
{
    Q_OBJECT

private slots:
    void exportsOnlyTheInterface();
    void bindsEveryFunctionByName();

private:
    // Kept in sorted order, since it is compared with the sorted nm output.
    const QStringList mExports = {"dvxDeleteDecoder",    "dvxDeleteEncoder",          "dvxEncode",
                                  "dvxGetByteSize",      "dvxGetCompressedFrameSize", "dvxGetDecoder",
                                  "dvxGetEncoder",       "dvxGetFrameNumber",         "dvxGetRecvDepth",
                                  "dvxGetRecvHeight",    "dvxGetRecvOrientation",     "dvxGetRecvWidth",
                                  "dvxHasNewFrame",      "dvxLockReadBuffer",         "dvxSetAdaptiveBuffer",
                                  "dvxSetDestAddress",   "dvxSetDestFormat",          "dvxSetSourceAddress",
                                  "dvxUnlockReadBuffer", "dvxWaitForNewFrame"};
};

void TestLibrary::exportsOnlyTheInterface()
{
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", VIDSTREAM_LIBRARY});
    QVERIFY(nm.waitForFinished());
    QCOMPARE(nm.exitCode(), 0);
    QStringList names;
    const QStringList lines = QString::fromLocal8Bit(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // nm prints address, type and name separated by spaces, so the name is the last field.
        const QString name = line.section(' ', -1);
        // Symbols of the linker and the C run-time are not ours.
        if (name == "_init" || name == "_fini" || name.startsWith("__"))
            continue;
        names << name;
    }
    names.sort();
    QCOMPARE(names, mExports);
}

void TestLibrary::bindsEveryFunctionByName()
{
    QLibrary library(VIDSTREAM_LIBRARY);
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    for (const QString &name : mExports)
        QVERIFY2(library.resolve(name.toLatin1().constData()), qPrintable(name));
    // Declared here with the same four 16-bit fields, so the calls go through the C interface
    // alone, without the library's headers.
    struct Format
    {
        quint16 width, height, format, orientation;
    };
    using ByteSize = quint32 (*)(const Format *);
    using GetEncoder = void *(*)(int, const Format *);
    const auto byteSize = reinterpret_cast<ByteSize>(library.resolve("dvxGetByteSize"));
    const auto getEncoder = reinterpret_cast<GetEncoder>(library.resolve("dvxGetEncoder"));
    const Format format{640, 480, 2, 0};
    // 640 * 480 * 4 = 1228800. Type 0 gives no encoder, as in the linked exports test.
    QCOMPARE(byteSize(&format), 640u * 480u * 4u);
    QVERIFY(!getEncoder(0, &format));
}

QTEST_GUILESS_MAIN(TestLibrary)
#include "tst_library.moc"
