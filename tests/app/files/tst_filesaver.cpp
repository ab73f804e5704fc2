// Saving through the program's own drafts: a file the user may not write is
// refused and kept, whatever its folder allows, while a link is saved
// through and a file's permissions stay; any name the folder takes saves;
// a draft is known by its name alone, a user's file never taken for one.

#include "app/files/filedraft.h"
#include "app/files/filesaver.h"
#include "filebytes.h"

#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A user who is not root, for the root user may write any file: the one the
// test runs as, or "nobody" while root.
const uid_t Nobody = 65534;

class AsUser
{
public:
    AsUser()
        : mRoot(::geteuid() == 0)
    {
        mChanged = !mRoot || (::setegid(Nobody) == 0 && ::seteuid(Nobody) == 0);
    }
    ~AsUser()
    {
        if (mRoot) {
            ::seteuid(0);
            ::setegid(0);
        }
    }
    AsUser(const AsUser &) = delete;
    AsUser &operator=(const AsUser &) = delete;

    bool changed() const { return mChanged; }

private:
    bool mRoot;
    bool mChanged = false;
};

// Makes the path the user's, as AsUser acts, with the mode.
bool own(const QString &path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    if (::geteuid() == 0 && ::lchown(name.constData(), Nobody, Nobody) != 0)
        return false;
    return ::chmod(name.constData(), mode) == 0;
}

mode_t modeOf(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestFileSaver : public QObject
{
    Q_OBJECT

private slots:
    void protectedFileIsKept_data();
    void protectedFileIsKept();
    void anyNameSaves_data();
    void anyNameSaves();
    void draftsAreKnownByName_data();
    void draftsAreKnownByName();
    void draftUnderWayIsKept();
};

void TestFileSaver::protectedFileIsKept_data()
{
    // The file's permissions, whether it is saved through a link to it, and
    // whether the save replaces it.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("saved");
    QTest::newRow("read-only file") << 0444 << false << false;
    QTest::newRow("read-only file, through a link") << 0444 << true << false;
    QTest::newRow("file readable by the owner alone") << 0400 << false << false;
    QTest::newRow("file the user may write") << 0640 << false << true;
    QTest::newRow("file the user may write, through a link") << 0604 << true << true;
}

// In a folder the user may write, as a user who is not root. Old code
// replaced the read-only file: the draft was renamed over it.
void TestFileSaver::protectedFileIsKept()
{
    QFETCH(int, mode);
    QFETCH(bool, link);
    QFETCH(bool, saved);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(own(folder.path(), 0755));
    const QString file = folder.filePath("show.qnk");
    const QByteArray old("the picture the user protected");
    QVERIFY(writeFileBytes(file, old));
    QVERIFY(own(file, mode_t(mode)));
    const QString named = link ? folder.filePath("link.qnk") : file;
    if (link)
        QVERIFY(QFile::link(file, named));
    const QStringList before = entries(folder.path());

    QString error;
    bool written = false;
    {
        const AsUser user;
        QVERIFY(user.changed());
        written = FileSaver::save(named, "the new picture", &error);
    }
    QCOMPARE(written, saved);
    QCOMPARE(fileBytes(file), saved ? QByteArray("the new picture") : old);
    QCOMPARE(modeOf(file), mode_t(mode));
    QCOMPARE(QFileInfo(named).isSymLink(), link);
    QCOMPARE(entries(folder.path()), before);
    if (!saved)
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EACCES)));
}

void TestFileSaver::anyNameSaves_data()
{
    // Names up to the longest the folder takes, in characters of one to
    // four bytes. Old code could not save a name of 239 bytes or more: the
    // draft's was 17 bytes longer.
    QTest::addColumn<QString>("name");
    const long most = ::pathconf(QFile::encodeName(QDir::tempPath()).constData(), _PC_NAME_MAX);
    const int longest = most > 0 ? int(most) : NAME_MAX;
    for (const int bytes : {200, 238, 239, 250, longest})
        QTest::addRow("%d bytes", bytes) << QString(bytes - 4, QLatin1Char('s')) + ".qnk";
    QTest::newRow("two-byte letters, longest") << QString((longest - 4) / 2, QChar(0xe9)) + ".qnk";
    QTest::newRow("three-byte letters, longest") << QString((longest - 4) / 3, QChar(0x20ac)) + ".qnk";
    const QString face = QString::fromUtf8("\xf0\x9f\x98\x80");
    QTest::newRow("four-byte letters, longest") << face.repeated((longest - 4) / 4) + ".qnk";
    QTest::newRow("four-byte letters, one byte less") << face.repeated((longest - 5) / 4) + "x.qnk";
}

void TestFileSaver::anyNameSaves()
{
    QFETCH(QString, name);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(name);
    QVERIFY(writeFileBytes(file, "old"));

    // Its draft is the program's own, with a name the folder takes.
    {
        FileDraft draft(file);
        QVERIFY2(draft.isOpen(), qPrintable(draft.errorString()));
        const QString draftName = QFileInfo(draft.draftPath()).fileName();
        QVERIFY2(FileDraft::isDraft(draftName), qPrintable(draftName));
        QCOMPARE(QString::fromUtf8(draftName.toUtf8()), draftName);
        QCOMPARE(entries(folder.path()).size(), 2);
    }
    QCOMPARE(entries(folder.path()), QStringList{name});

    QString error;
    QVERIFY2(FileSaver::save(file, "new", &error), qPrintable(error));
    QCOMPARE(fileBytes(file), QByteArray("new"));
    QCOMPARE(entries(folder.path()), QStringList{name});
}

void TestFileSaver::draftsAreKnownByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("draft");
    QTest::newRow("a picture's draft") << ".show.qnk.quenwick-A1b2C3" << true;
    QTest::newRow("a conversion's draft") << ".film.dxt.quenwick-zzzzzz" << true;
    QTest::newRow("a draft of a name with dots") << ".v1.2 show.qnk.quenwick-000000" << true;
    QTest::newRow("a draft of a hidden file") << "..hidden.quenwick-Ab3xYz" << true;
    // The user's files beside them, some named as other programs' drafts.
    for (const char *name :
         {"film.dxt.Backup", "film.dxt.Copy01", "film.dxt.2024v1", "film.dxt.Ab3xYz", ".film.dxt.Ab3xYz",
          "film.dxt.quenwick-Ab3xYz", ".film.dxt.quenwick", ".film.dxt.quenwick-Ab3xY", ".film.dxt.quenwick-Ab3xYz7",
          ".film.dxt.quenwick-Ab3xYz.bak", ".film.dxt.quenwick-Ab3xYz~", ".film.dxt.Quenwick-Ab3xYz",
          ".film.dxt.quenwick_Ab3xYz", ".film.dxt.quenwick-Ab3_Yz", ".quenwick-Ab3xYz", ".film.dxt.~quenwick-Ab3xYz"})
        QTest::newRow(name) << QString(name) << false;
}

void TestFileSaver::draftsAreKnownByName()
{
    QFETCH(QString, name);
    QFETCH(bool, draft);
    QCOMPARE(FileDraft::isDraft(name), draft);
}

// A folder's clean-up while a save writes there, in this program or another
// started meanwhile: the draft being written stays, and the save ends; a draft
// a write cut short left goes. Old code removed the draft under way, and the
// save failed.
void TestFileSaver::draftUnderWayIsKept()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath("show.qnk");
    QVERIFY(writeFileBytes(file, "old"));
    const QString left = folder.filePath(".show.qnk.quenwick-Cut123");
    QVERIFY(writeFileBytes(left, "cut short"));
    FileDraft draft(file);
    QVERIFY2(draft.isOpen(), qPrintable(draft.errorString()));
    QVERIFY(draft.write("new"));
    FileDraft::removeDrafts(QDir(folder.path()));
    QVERIFY(!QFile::exists(left));
    QVERIFY(QFile::exists(draft.draftPath()));
    QVERIFY2(draft.commit(), qPrintable(draft.errorString()));
    QCOMPARE(fileBytes(file), QByteArray("new"));
    QCOMPARE(entries(folder.path()), QStringList{"show.qnk"});
}

QTEST_GUILESS_MAIN(TestFileSaver)
#include "tst_filesaver.moc"
