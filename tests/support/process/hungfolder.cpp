#include "hungfolder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <iterator>

namespace {

// Qt's file dialog and the models and helpers it is made of, by the class
// names that their frames' (mangled) function names hold.
const QLatin1String DialogCode[] = {QLatin1String("QFileDialog"),       QLatin1String("QFileSystemModel"),
                                    QLatin1String("QFileInfoGatherer"), QLatin1String("QCompleter"),
                                    QLatin1String("QFSCompleter"),      QLatin1String("QSidebar"),
                                    QLatin1String("QUrlModel")};

template<size_t N>
bool namesAny(const QString &function, const QLatin1String (&names)[N])
{
    return std::any_of(std::begin(names), std::end(names),
                       [&function](const QLatin1String &name) { return function.contains(name); });
}

// A frame reads "<library or program>(<function>+<offset>)[<address>]".
QString frameObject(const QString &frame)
{
    return frame.section(QLatin1Char('('), 0, 0).section(QLatin1Char('['), 0, 0).trimmed();
}

QString frameFunction(const QString &frame)
{
    return frame.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0);
}

// Qt's and the system's libraries, as against the program's own code.
bool systemLibrary(const QString &object)
{
    return object.isEmpty() || object.startsWith(QLatin1String("/usr/")) || object.startsWith(QLatin1String("/lib"))
        || object.startsWith(QLatin1String("linux-vdso"));
}

// Whether the call was made by the file dialog's code: of the frames from
// the file call out (past the stand-in's own), the first that is the
// dialog's or the program's own code decides. A slot or tick of the program
// run in the dialog's nested loop is the program's; Qt's handling of the
// dialog's own events there, the dialog's.
bool fileDialogsOwn(const QString &record)
{
    const QStringList frames = record.split(QLatin1Char('\n')).mid(1);
    if (frames.isEmpty())
        return false;
    const QString standIn = frameObject(frames.first());
    for (const QString &frame : frames) {
        const QString object = frameObject(frame);
        if (object == standIn)
            continue;
        if (namesAny(frameFunction(frame), DialogCode))
            return true;
        if (!systemLibrary(object))
            return false;
    }
    return false;
}

} // namespace

HungFolder::HungFolder()
{
    QDir().mkpath(path());
}

HungFolder::~HungFolder()
{
    release();
}

QString HungFolder::path() const
{
    // The folder the program sees, whatever links lead to the temporary one.
    return QDir(mRoot.path()).canonicalPath() + QStringLiteral("/mount");
}

QString HungFolder::filePath(const QString &name) const
{
    return path() + QLatin1Char('/') + name;
}

void HungFolder::hangFor(QProcessEnvironment &environment) const
{
    const QString preload = environment.value(QStringLiteral("LD_PRELOAD"));
    environment.insert(QStringLiteral("LD_PRELOAD"),
                       preload.isEmpty() ? QStringLiteral(HUNG_MOUNT_LIBRARY)
                                         : preload + QLatin1Char(':') + HUNG_MOUNT_LIBRARY);
    environment.insert(QStringLiteral("QUENWICK_HUNG_FOLDER"), path());
    environment.insert(QStringLiteral("QUENWICK_HUNG_RELEASE"), mRoot.filePath(QStringLiteral("released")));
    environment.insert(QStringLiteral("QUENWICK_HUNG_HELD"), mRoot.filePath(QStringLiteral("held")));
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer's run-time then comes after the stand-in: it needs no
    // more than to come before the program's own code.
    const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (options.isEmpty() ? QString() : options + QLatin1Char(':'))
                           + QStringLiteral("verify_asan_link_order=0"));
#endif
}

bool HungFolder::release()
{
    QFile released(mRoot.filePath(QStringLiteral("released")));
    return released.exists() || released.open(QIODevice::WriteOnly);
}

void HungFolder::hangLaterFor(QProcessEnvironment &environment) const
{
    hangFor(environment);
    environment.insert(QStringLiteral("QUENWICK_HUNG_FROM"), mRoot.filePath(QStringLiteral("hung")));
}

bool HungFolder::hang()
{
    QFile hung(mRoot.filePath(QStringLiteral("hung")));
    return hung.exists() || hung.open(QIODevice::WriteOnly);
}

QStringList HungFolder::heldFiles() const
{
    QFile held(mRoot.filePath(QStringLiteral("held")));
    if (!held.open(QIODevice::ReadOnly))
        return {};
    QStringList files = QString::fromLocal8Bit(held.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    files.removeDuplicates();
    return files;
}

void HungFolder::watchGuiThreadFor(QProcessEnvironment &environment) const
{
    hangLaterFor(environment);
    environment.insert(QStringLiteral("QUENWICK_HUNG_GUI"), mRoot.filePath(QStringLiteral("gui")));
}

QStringList HungFolder::guiThreadCalls() const
{
    QFile calls(mRoot.filePath(QStringLiteral("gui")));
    if (!calls.open(QIODevice::ReadOnly))
        return {};
    const QString marker = QStringLiteral("GUI thread: ");
    QStringList records;
    for (const QString &line : QString::fromLocal8Bit(calls.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(marker) || records.isEmpty())
            records.append(line);
        else
            records.last() += QLatin1Char('\n') + line;
    }
    return records;
}

QStringList HungFolder::outsideFileDialog(const QStringList &records)
{
    QStringList kept;
    std::copy_if(records.begin(), records.end(), std::back_inserter(kept),
                 [](const QString &record) { return !fileDialogsOwn(record); });
    return kept;
}
