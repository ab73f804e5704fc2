#include "gl/tickgaps.h"
#include "testenvironment.h"

#include "app/app.h"
#include "panels/files/filedialog.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file dialog on a big folder: it lists the entries and puts what the
// looks at them tell in place while the GUI thread keeps ticking, as the
// output window's timer does beside it.
class TestFileDialogSpeed : public QObject
{
    Q_OBJECT

private slots:
    void listsABigFolderWithoutAPause_data();
    void listsABigFolderWithoutAPause();
};

namespace {

// The GUI thread's ticks, as the output's timer.
const int TickMs = 10;

// Files made with a plain open and close each: a shell would take minutes.
bool makeFiles(const QString &folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const QByteArray path = QFile::encodeName(QStringLiteral("%1/frame%2.qnk").arg(folder).arg(i));
        const int file = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (file < 0 || ::close(file) != 0)
            return false;
    }
    return true;
}

bool makeEntries(const QString &kind, const QString &folder, const QString &elsewhere, int count)
{
    if (kind == "files")
        return makeFiles(folder, count);
    if (kind == "folders") {
        for (int i = 0; i < count; ++i) {
            if (::mkdir(QFile::encodeName(QStringLiteral("%1/take%2").arg(folder).arg(i)).constData(), 0755) != 0)
                return false;
        }
        return true;
    }
    // Links to files of another folder.
    if (!makeFiles(elsewhere, count))
        return false;
    for (int i = 0; i < count; ++i) {
        const QByteArray target = QFile::encodeName(QStringLiteral("%1/frame%2.qnk").arg(elsewhere).arg(i));
        const QByteArray link = QFile::encodeName(QStringLiteral("%1/link%2.qnk").arg(folder).arg(i));
        if (::symlink(target.constData(), link.constData()) != 0)
            return false;
    }
    return true;
}

// Whether the looks answered: the column tells something in every row, or
// in a thousand rows spread over a big list.
bool looked(const QAbstractItemModel *model, int column, int count)
{
    if (model->rowCount() != count)
        return false;
    const int step = qMax(1, count / 1000);
    for (int row = 0; row < count; row += step) {
        if (model->index(row, column).data().toString().isEmpty())
            return false;
    }
    return !model->index(count - 1, column).data().toString().isEmpty();
}

} // namespace

void TestFileDialogSpeed::listsABigFolderWithoutAPause_data()
{
    // column: the column every row fills once looked at (size, type, date).
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("column");
    QTest::newRow("100,000 files") << "files" << 100000 << 1;
    QTest::newRow("2,000 symbolic links") << "links" << 2000 << 2;
    QTest::newRow("2,000 folders") << "folders" << 2000 << 3;
}

void TestFileDialogSpeed::listsABigFolderWithoutAPause()
{
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(int, column);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath("big");
    const QString elsewhere = root.filePath("elsewhere");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(elsewhere));
    QVERIFY(makeEntries(kind, folder, elsewhere, count));

    TickGaps gaps(TickMs);
    QTimer ticks;
    ticks.setInterval(TickMs);
    connect(&ticks, &QTimer::timeout, this, [&gaps]() { gaps.tick(); });
    QVERIFY(gaps.start());
    ticks.start();
    auto dialog = std::make_unique<FileDialog>(nullptr, FileDialog::Mode::OpenFile, "Load Picture...", folder,
                                               QString(), "Pictures (*.qnk)");
    dialog->show();
    const QAbstractItemModel *model = dialog->findChild<QTreeView *>(QStringLiteral("mEntries"))->model();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isReading() && looked(model, column, count), 240000);
    // Until the baseline, slow to start on a loaded machine, has drawn enough beside it to judge by.
    QTRY_VERIFY_WITH_TIMEOUT(gaps.baselineJudges(), 60000);
    ticks.stop();
    gaps.stop();
    qInfo().noquote() << gaps.report();
    QVERIFY2(gaps.withinBaseline(TickMs), qPrintable(gaps.report()));
    // The dialog closes at once.
    dialog->reject();
    QVERIFY(!dialog->isVisible());
}

QUENWICK_TEST_MAIN(TestFileDialogSpeed)
#include "tst_filedialogspeed.moc"
