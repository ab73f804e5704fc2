#include "app/app.h"
#include "app/files/fileservice.h"
#include "testenvironment.h"

#include <QTemporaryDir>

// The file service's folder queues: every task of a folder is answered,
// however quickly each one ends.
class TestFileService : public QObject
{
    Q_OBJECT

private slots:
    void quickTasksAreAllAnswered();
};

void TestFileService::quickTasksAreAllAnswered()
{
    // Tasks that end before the pool has told their number: old code kept
    // those numbers as under way, and the folder's queue stopped once they
    // filled its threads.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QObject context;
    const int tasks = 2000;
    int answered = 0;
    for (int i = 0; i < tasks; ++i)
        FileService::ask<int>(
            &context, folder.filePath(QStringLiteral("file%1").arg(i)), FileService::Urgency::User, [i]() { return i; },
            [&answered](int) { ++answered; });
    QTRY_COMPARE_WITH_TIMEOUT(answered, tasks, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(FileService::queued(), 0, 60000);
}

QUENWICK_TEST_MAIN(TestFileService)
#include "tst_fileservice.moc"
