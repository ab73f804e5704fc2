// What the file dialog's GUI thread does with a folder of many files: the
// list shown from the folder's listing (filtered, folders first, in the
// listing's natural order), then the files' looks put in place. The baseline
// touches each entry of the same listing once (a copy of its names). The
// listing itself, made on a file thread, is timed beside a bare read of the
// folder's names.

#include "panels/files/folderentries.h"
#include "panels/files/folderentrymodel.h"
#include "ratioreporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QTemporaryDir *root = nullptr;

// A folder of that many picture files, made once.
QString folderOf(int count)
{
    const QString folder = root->filePath(QString::number(count));
    if (QFile::exists(folder))
        return folder;
    ::mkdir(QFile::encodeName(folder).constData(), 0755);
    for (int i = 0; i < count; ++i) {
        const int file = ::open(QFile::encodeName(QStringLiteral("%1/frame%2.qnk").arg(folder).arg(i)).constData(),
                                O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (file >= 0)
            ::close(file);
    }
    return folder;
}

void listed(benchmark::State &state)
{
    const QString folder = folderOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FolderEntries::list(folder));
}

void namesRead(benchmark::State &state)
{
    const QByteArray folder = QFile::encodeName(folderOf(int(state.range(0))));
    for (auto _ : state) {
        QStringList names;
        DIR *stream = opendir(folder.constData());
        while (const dirent *entry = readdir(stream))
            names << QFile::decodeName(entry->d_name);
        closedir(stream);
        benchmark::DoNotOptimize(names);
    }
}

void shown(benchmark::State &state)
{
    const FolderEntries::Listing listing = FolderEntries::list(folderOf(int(state.range(0))));
    FolderEntryModel model(QIcon(), QIcon(), nullptr);
    model.setFilter({QStringLiteral("*.qnk")}, false);
    for (auto _ : state) {
        model.setEntries(listing.entries);
        benchmark::DoNotOptimize(model.rowCount());
    }
}

void looksPutInPlace(benchmark::State &state)
{
    const QString folder = folderOf(int(state.range(0)));
    const FolderEntries::Listing listing = FolderEntries::list(folder);
    const QVector<FolderEntries::Entry> looked =
        FolderEntries::lookAt(folder, listing.entries, FolderEntries::Entry::Kind::File);
    FolderEntryModel model(QIcon(), QIcon(), nullptr);
    model.setFilter({QStringLiteral("*.qnk")}, false);
    for (auto _ : state) {
        state.PauseTiming();
        model.setEntries(listing.entries);
        state.ResumeTiming();
        model.update(looked);
    }
}

void touched(benchmark::State &state)
{
    const FolderEntries::Listing listing = FolderEntries::list(folderOf(int(state.range(0))));
    for (auto _ : state) {
        QStringList names;
        names.reserve(listing.entries.size());
        for (const FolderEntries::Entry &entry : listing.entries)
            names << entry.name;
        benchmark::DoNotOptimize(names);
    }
}

BENCHMARK(listed)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(namesRead)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(shown)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(looksPutInPlace)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(touched)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folders;
    root = &folders;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::Milliseconds, "GUI thread's share of a big folder", "ms",
                           {{"shown/10000", "touched/10000"},
                            {"shown/100000", "touched/100000"},
                            {"looksPutInPlace/10000", "touched/10000"},
                            {"looksPutInPlace/100000", "touched/100000"},
                            {"listed/100000", "namesRead/100000"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
