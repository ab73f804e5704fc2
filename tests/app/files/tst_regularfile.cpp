// Opening only regular files: anything else a name leads to is refused in
// the user's words without ever being opened, while plain files and links
// to them open for blocking reads of their bytes.

#include "app/files/regularfile.h"
#include "filebytes.h"
#include "openwatch.h"
#include "pipefile.h"

#include <QTemporaryDir>
#include <QtTest>

class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void onlyPlainFilesAreOpened_data();
    void onlyPlainFilesAreOpened();
};

void TestRegularFile::onlyPlainFilesAreOpened_data()
{
    addInPlaceOfFileRows();
}

void TestRegularFile::onlyPlainFilesAreOpened()
{
    QFETCH(QString, kind);
    QFETCH(bool, plain);
    QTemporaryDir folder;
    const QString plainFile = folder.filePath("plain.mp4");
    QVERIFY(writeFileBytes(plainFile, "plain bytes"));
    const QString path = makeInPlaceOfFile(kind, folder.filePath("named.mp4"), plainFile);
    QVERIFY(!path.isEmpty());

    PipeWatch pipe(path);
    const OpenWatch watch(path);
    QVERIFY(watch.watching());
    QString reason;
    int error = -1;
    const int descriptor = RegularFile::openDescriptor(path, &reason, &error);
    QVERIFY2(!pipe.stop(), "the opening waited for a writer");
    QCOMPARE(watch.openings(), plain ? 1 : 0);
    if (!plain) {
        QCOMPARE(descriptor, -1);
        QCOMPARE(error, 0);
        QCOMPARE(reason, QString("it is not a plain file (a folder, a pipe or a device) and is not read"));
        return;
    }
    QVERIFY(descriptor >= 0);
    QCOMPARE(::fcntl(descriptor, F_GETFL) & O_NONBLOCK, 0);
    QFile file;
    QVERIFY(file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(file.readAll(), QByteArray("plain bytes"));
}

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
