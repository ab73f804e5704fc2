/* A stand-in for a network mount that stopped answering, preloaded
 * (LD_PRELOAD) into a program under test. Every call that opens, reads,
 * writes, maps, lists, looks at, renames, removes, creates, syncs or closes a
 * file under the folder QUENWICK_HUNG_FOLDER names (the folder itself
 * included) waits, as the kernel holds a call to a hard NFS mount whose
 * server is gone, until the process ends or the file that
 * QUENWICK_HUNG_RELEASE names appears; then it goes on as the real call.
 * With QUENWICK_HUNG_SLOW_MS, the folder is a slow share instead: each such
 * call waits that many milliseconds (until the release, at most), then goes
 * on.
 * With QUENWICK_HUNG_FROM, the folder answers until the file it names
 * appears, as a mount that stops answering while it is used. With
 * QUENWICK_HUNG_HELD, each call held adds a line to the file it names: the
 * file's path as the call names it, or as its descriptor leads there. A
 * signal's handler runs meanwhile, but the call does not return. With
 * QUENWICK_HUNG_GUI, every call under the folder that the process's main
 * thread (a Qt program's GUI thread) makes, held or not, adds a record to the
 * file it names: a line "GUI thread: <call> <path>", then the call's stack,
 * a frame a line. With QUENWICK_HUNG_SLOW_SYNC, a number of milliseconds,
 * each fsync and fdatasync of a file under the folder takes that long (a
 * share slow to write) and is told as held, while the folder otherwise
 * answers until it hangs. Calls on any other file, and every call without
 * QUENWICK_HUNG_FOLDER, go straight to the C library.
 *
 * The calls are those Qt 5.15, FFmpeg, giflib, libpng and libstdc++ import
 * from glibc 2.36 (nm -D --undefined-only) to reach a file: by the name given
 * (relative to the working folder or to a descriptor's folder, or through
 * /proc/self/fd), the open, stat, access, opendir, realpath, readlink, fopen,
 * statfs, rename, link, unlink, remove, mkdir and rmdir families; by the
 * descriptor, stream or folder stream, read, write, mmap, fstat, fstatfs,
 * fsync, ftruncate, close, fclose, fdopendir, readdir, getdents and closedir.
 * Which file a descriptor leads to is asked of the kernel (/proc/self/fd), at
 * each call: so a descriptor duplicated, inherited or opened by the C library
 * itself is known as well as one opened here. Calls the C library makes
 * inside itself (fread's read, fclose's close) are not seen: the call that
 * led there is. */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static char hungFolder[PATH_MAX];
static size_t hungLength;
static char releaseFile[PATH_MAX];
static char hangFile[PATH_MAX];
static char heldFile[PATH_MAX];
static char guiFile[PATH_MAX];
static long slowMs;
static long slowSyncMs;

static void readPath(const char *variable, char *path)
{
    const char *value = getenv(variable);
    if (value && strlen(value) < PATH_MAX)
        strcpy(path, value);
}

__attribute__((constructor)) static void readSettings(void)
{
    const char *folder = getenv("QUENWICK_HUNG_FOLDER");
    const char *release = getenv("QUENWICK_HUNG_RELEASE");
    if (folder && *folder && strlen(folder) < sizeof hungFolder) {
        strcpy(hungFolder, folder);
        hungLength = strlen(hungFolder);
        while (hungLength > 1 && hungFolder[hungLength - 1] == '/')
            hungFolder[--hungLength] = '\0';
    }
    if (release && strlen(release) < sizeof releaseFile)
        strcpy(releaseFile, release);
    readPath("QUENWICK_HUNG_FROM", hangFile);
    readPath("QUENWICK_HUNG_HELD", heldFile);
    readPath("QUENWICK_HUNG_GUI", guiFile);
    const char *slow = getenv("QUENWICK_HUNG_SLOW_MS");
    if (slow)
        slowMs = strtol(slow, NULL, 10);
    const char *slowSync = getenv("QUENWICK_HUNG_SLOW_SYNC");
    if (slowSync)
        slowSyncMs = strtol(slowSync, NULL, 10);
    if (guiFile[0]) {
        /* The first backtrace() loads the unwinder: before any call is watched. */
        void *frames[1];
        backtrace(frames, 1);
    }
}

static void *next(const char *name)
{
    return dlsym(RTLD_NEXT, name);
}

/* The real functions, found on first use. */
#define REAL(name)                                                                                                     \
    static __typeof__(name) *real = NULL;                                                                              \
    if (!real)                                                                                                         \
    real = (__typeof__(name) *)next(#name)

/* Whether the path is the folder or lies below it. */
static int underFolder(const char *path)
{
    return hungLength > 0 && strncmp(path, hungFolder, hungLength) == 0
        && (path[hungLength] == '\0' || path[hungLength] == '/');
}

/* What a descriptor (or AT_FDCWD) stands for, through the kernel alone. */
static int descriptorPath(int descriptor, char *path, size_t size)
{
    if (descriptor == AT_FDCWD)
        return syscall(SYS_getcwd, path, size) > 0 ? 0 : -1;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const long length = syscall(SYS_readlinkat, AT_FDCWD, link, path, size - 1);
    if (length < 0)
        return -1;
    path[length] = '\0';
    return 0;
}

static int descriptorHung(int descriptor)
{
    char path[PATH_MAX];
    return hungLength > 0 && descriptor >= 0 && descriptorPath(descriptor, path, sizeof path) == 0 && underFolder(path);
}

/* Whether a name, relative to the folder of the descriptor, lies under the
 * folder by its words. */
static int wordsHung(int folder, const char *name)
{
    if (hungLength == 0 || !name)
        return 0;
    if (name[0] == '/')
        return underFolder(name);
    char path[PATH_MAX];
    if (descriptorPath(folder, path, sizeof path) != 0 || strlen(path) + strlen(name) + 2 > sizeof path)
        return 0;
    strcat(path, "/");
    strcat(path, name);
    return underFolder(path);
}

/* The descriptor a name /proc/self/fd/N stands for, or -1: opening the
 * name reaches the descriptor's file itself. */
static int procDescriptor(const char *name)
{
    int descriptor = 0;
    int used = 0;
    if (name && sscanf(name, "/proc/self/fd/%d%n", &descriptor, &used) == 1 && name[used] == '\0')
        return descriptor;
    return -1;
}

/* Whether the name, by its words or through /proc/self/fd, reaches a file
 * under the folder. */
static int nameHung(int folder, const char *name)
{
    if (hungLength == 0)
        return 0;
    const int descriptor = procDescriptor(name);
    return descriptor >= 0 ? descriptorHung(descriptor) : wordsHung(folder, name);
}

static int exists(const char *path)
{
    struct stat status;
    return path[0] && syscall(SYS_newfstatat, AT_FDCWD, path, &status, 0) == 0;
}

static int released(void)
{
    return exists(releaseFile);
}

/* Tells of a call held, by the file it reaches, in one write. */
static void tellHeld(const char *what)
{
    if (!heldFile[0])
        return;
    const int file = syscall(SYS_openat, AT_FDCWD, heldFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    char line[PATH_MAX + 1];
    const int length = snprintf(line, sizeof line, "%s\n", what);
    if (length > 0 && (size_t)length < sizeof line)
        syscall(SYS_write, file, line, (size_t)length);
    syscall(SYS_close, file);
}

/* Records a call under the folder made on the main thread, with its stack. */
static void tellGui(const char *call, const char *path)
{
    if (!guiFile[0] || syscall(SYS_gettid) != getpid())
        return;
    const int file = syscall(SYS_openat, AT_FDCWD, guiFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    char line[PATH_MAX + 128];
    const int length = snprintf(line, sizeof line, "GUI thread: %s %s\n", call, path);
    if (length > 0 && (size_t)length < sizeof line)
        syscall(SYS_write, file, line, (size_t)length);
    void *frames[48];
    backtrace_symbols_fd(frames, backtrace(frames, 48), file);
    syscall(SYS_close, file);
}

/* Waits as a call to the hung mount does, once the mount stopped answering;
 * on a slow share, as long as the share takes to answer. */
static void hang(const char *what)
{
    if (hangFile[0] && !exists(hangFile))
        return;
    const int error = errno;
    tellHeld(what);
    const struct timespec pause = {0, 20 * 1000 * 1000};
    if (slowMs > 0) {
        struct timespec left = {slowMs / 1000, (slowMs % 1000) * 1000 * 1000};
        /* A signal's handler cuts the sleep short: the rest is slept. */
        while (!released() && nanosleep(&left, &left) != 0)
            ;
    } else {
        while (!released())
            nanosleep(&pause, NULL);
    }
    errno = error;
}

/* A sync of a file under the folder takes slowSyncMs, or until release. */
static void slowSync(int descriptor)
{
    char path[PATH_MAX];
    if (slowSyncMs <= 0 || !descriptorHung(descriptor) || descriptorPath(descriptor, path, sizeof path) != 0)
        return;
    const int error = errno;
    tellHeld(path);
    /* Timed by the clock: a loaded machine's late wake-ups add nothing. */
    struct timespec start;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const struct timespec pause = {0, 20 * 1000 * 1000};
    do {
        nanosleep(&pause, NULL);
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < slowSyncMs && !released());
    errno = error;
}

static void hangOnDescriptor(const char *call, int descriptor)
{
    char path[PATH_MAX];
    if (descriptorHung(descriptor) && descriptorPath(descriptor, path, sizeof path) == 0) {
        tellGui(call, path);
        hang(path);
    }
}

/* Told by the name, or through /proc/self/fd by the file it leads to. */
static void hangOnName(const char *call, int folder, const char *name)
{
    if (hungLength == 0)
        return;
    const int descriptor = procDescriptor(name);
    if (descriptor >= 0) {
        hangOnDescriptor(call, descriptor);
    } else if (wordsHung(folder, name)) {
        tellGui(call, name);
        hang(name);
    }
}

/* A call naming two files (a rename or link) waits when either lies under
 * the folder. */
static void hangOnNames(const char *call, int fromFolder, const char *from, int toFolder, const char *to)
{
    if (nameHung(fromFolder, from))
        hangOnName(call, fromFolder, from);
    else
        hangOnName(call, toFolder, to);
}

static void hangOnStream(const char *call, FILE *stream)
{
    if (stream)
        hangOnDescriptor(call, fileno(stream));
}

static void hangOnFolderStream(const char *call, DIR *folder)
{
    if (folder)
        hangOnDescriptor(call, dirfd(folder));
}

/* The mode of an open that creates a file. */
#define OPEN_MODE(flags, mode)                                                                                         \
    mode_t mode = 0;                                                                                                   \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                             \
        va_list arguments;                                                                                             \
        va_start(arguments, flags);                                                                                    \
        mode = va_arg(arguments, mode_t);                                                                              \
        va_end(arguments);                                                                                             \
    }

EXPORT int open(const char *path, int flags, ...)
{
    OPEN_MODE(flags, mode);
    REAL(open);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, flags, mode);
}

EXPORT int open64(const char *path, int flags, ...)
{
    OPEN_MODE(flags, mode);
    REAL(open64);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, flags, mode);
}

EXPORT int openat(int folder, const char *path, int flags, ...)
{
    OPEN_MODE(flags, mode);
    REAL(openat);
    hangOnName(__func__, folder, path);
    return real(folder, path, flags, mode);
}

EXPORT int openat64(int folder, const char *path, int flags, ...)
{
    OPEN_MODE(flags, mode);
    REAL(openat64);
    hangOnName(__func__, folder, path);
    return real(folder, path, flags, mode);
}

EXPORT FILE *fopen(const char *path, const char *mode)
{
    REAL(fopen);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, mode);
}

EXPORT FILE *fopen64(const char *path, const char *mode)
{
    REAL(fopen64);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, mode);
}

EXPORT ssize_t read(int descriptor, void *buffer, size_t size)
{
    REAL(read);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, buffer, size);
}

EXPORT ssize_t pread(int descriptor, void *buffer, size_t size, off_t offset)
{
    REAL(pread);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, buffer, size, offset);
}

EXPORT ssize_t pread64(int descriptor, void *buffer, size_t size, off64_t offset)
{
    REAL(pread64);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, buffer, size, offset);
}

EXPORT ssize_t readv(int descriptor, const struct iovec *vectors, int count)
{
    REAL(readv);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, vectors, count);
}

EXPORT void *mmap(void *address, size_t length, int protection, int flags, int descriptor, off_t offset)
{
    REAL(mmap);
    if (!(flags & MAP_ANONYMOUS))
        hangOnDescriptor(__func__, descriptor);
    return real(address, length, protection, flags, descriptor, offset);
}

EXPORT void *mmap64(void *address, size_t length, int protection, int flags, int descriptor, off64_t offset)
{
    REAL(mmap64);
    if (!(flags & MAP_ANONYMOUS))
        hangOnDescriptor(__func__, descriptor);
    return real(address, length, protection, flags, descriptor, offset);
}

EXPORT int stat(const char *path, struct stat *status)
{
    REAL(stat);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, status);
}

EXPORT int stat64(const char *path, struct stat64 *status)
{
    REAL(stat64);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, status);
}

EXPORT int lstat(const char *path, struct stat *status)
{
    REAL(lstat);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, status);
}

EXPORT int lstat64(const char *path, struct stat64 *status)
{
    REAL(lstat64);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, status);
}

EXPORT int fstat(int descriptor, struct stat *status)
{
    REAL(fstat);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, status);
}

EXPORT int fstat64(int descriptor, struct stat64 *status)
{
    REAL(fstat64);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, status);
}

/* With AT_EMPTY_PATH and an empty name, the descriptor's own file. */
static void hangAt(const char *call, int folder, const char *path, int flags)
{
    if ((flags & AT_EMPTY_PATH) && path && path[0] == '\0')
        hangOnDescriptor(call, folder);
    else
        hangOnName(call, folder, path);
}

EXPORT int fstatat(int folder, const char *path, struct stat *status, int flags)
{
    REAL(fstatat);
    hangAt(__func__, folder, path, flags);
    return real(folder, path, status, flags);
}

EXPORT int fstatat64(int folder, const char *path, struct stat64 *status, int flags)
{
    REAL(fstatat64);
    hangAt(__func__, folder, path, flags);
    return real(folder, path, status, flags);
}

EXPORT int statx(int folder, const char *path, int flags, unsigned int mask, struct statx *status)
{
    REAL(statx);
    hangAt(__func__, folder, path, flags);
    return real(folder, path, flags, mask, status);
}

EXPORT int access(const char *path, int mode)
{
    REAL(access);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, mode);
}

EXPORT int faccessat(int folder, const char *path, int mode, int flags)
{
    REAL(faccessat);
    hangOnName(__func__, folder, path);
    return real(folder, path, mode, flags);
}

EXPORT DIR *opendir(const char *path)
{
    REAL(opendir);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path);
}

EXPORT char *realpath(const char *path, char *resolved)
{
    REAL(realpath);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, resolved);
}

EXPORT ssize_t readlink(const char *path, char *buffer, size_t size)
{
    REAL(readlink);
    /* A link's words are read, not the file it leads to. */
    if (wordsHung(AT_FDCWD, path)) {
        tellGui(__func__, path);
        hang(path);
    }
    return real(path, buffer, size);
}

EXPORT ssize_t readlinkat(int folder, const char *path, char *buffer, size_t size)
{
    REAL(readlinkat);
    if (wordsHung(folder, path)) {
        tellGui(__func__, path);
        hang(path);
    }
    return real(folder, path, buffer, size);
}

EXPORT ssize_t write(int descriptor, const void *buffer, size_t size)
{
    REAL(write);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, buffer, size);
}

EXPORT ssize_t pwrite(int descriptor, const void *buffer, size_t size, off_t offset)
{
    REAL(pwrite);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, buffer, size, offset);
}

EXPORT ssize_t pwrite64(int descriptor, const void *buffer, size_t size, off64_t offset)
{
    REAL(pwrite64);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, buffer, size, offset);
}

EXPORT ssize_t writev(int descriptor, const struct iovec *vectors, int count)
{
    REAL(writev);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, vectors, count);
}

EXPORT int ftruncate(int descriptor, off_t length)
{
    REAL(ftruncate);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, length);
}

EXPORT int ftruncate64(int descriptor, off64_t length)
{
    REAL(ftruncate64);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, length);
}

EXPORT int fsync(int descriptor)
{
    REAL(fsync);
    hangOnDescriptor(__func__, descriptor);
    slowSync(descriptor);
    return real(descriptor);
}

EXPORT int fdatasync(int descriptor)
{
    REAL(fdatasync);
    hangOnDescriptor(__func__, descriptor);
    slowSync(descriptor);
    return real(descriptor);
}

EXPORT int close(int descriptor)
{
    REAL(close);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor);
}

EXPORT int fclose(FILE *stream)
{
    REAL(fclose);
    hangOnStream(__func__, stream);
    return real(stream);
}

EXPORT DIR *fdopendir(int descriptor)
{
    REAL(fdopendir);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor);
}

EXPORT struct dirent *readdir(DIR *folder)
{
    REAL(readdir);
    hangOnFolderStream(__func__, folder);
    return real(folder);
}

EXPORT struct dirent64 *readdir64(DIR *folder)
{
    REAL(readdir64);
    hangOnFolderStream(__func__, folder);
    return real(folder);
}

EXPORT int closedir(DIR *folder)
{
    REAL(closedir);
    hangOnFolderStream(__func__, folder);
    return real(folder);
}

EXPORT ssize_t getdents64(int descriptor, void *buffer, size_t size)
{
    REAL(getdents64);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, buffer, size);
}

EXPORT int statfs(const char *path, struct statfs *status)
{
    REAL(statfs);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, status);
}

EXPORT int statfs64(const char *path, struct statfs64 *status)
{
    REAL(statfs64);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, status);
}

EXPORT int fstatfs(int descriptor, struct statfs *status)
{
    REAL(fstatfs);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, status);
}

EXPORT int fstatfs64(int descriptor, struct statfs64 *status)
{
    REAL(fstatfs64);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, status);
}

EXPORT int statvfs(const char *path, struct statvfs *status)
{
    REAL(statvfs);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, status);
}

EXPORT int statvfs64(const char *path, struct statvfs64 *status)
{
    REAL(statvfs64);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, status);
}

EXPORT int fstatvfs(int descriptor, struct statvfs *status)
{
    REAL(fstatvfs);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, status);
}

EXPORT int fstatvfs64(int descriptor, struct statvfs64 *status)
{
    REAL(fstatvfs64);
    hangOnDescriptor(__func__, descriptor);
    return real(descriptor, status);
}

EXPORT int rename(const char *from, const char *to)
{
    REAL(rename);
    hangOnNames(__func__, AT_FDCWD, from, AT_FDCWD, to);
    return real(from, to);
}

EXPORT int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    REAL(renameat);
    hangOnNames(__func__, fromFolder, from, toFolder, to);
    return real(fromFolder, from, toFolder, to);
}

EXPORT int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    REAL(renameat2);
    hangOnNames(__func__, fromFolder, from, toFolder, to);
    return real(fromFolder, from, toFolder, to, flags);
}

EXPORT int link(const char *from, const char *to)
{
    REAL(link);
    hangOnNames(__func__, AT_FDCWD, from, AT_FDCWD, to);
    return real(from, to);
}

/* With AT_EMPTY_PATH, or through /proc/self/fd, a descriptor's file gets a
 * name (as a file saved through O_TMPFILE does). */
EXPORT int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    REAL(linkat);
    if ((flags & AT_EMPTY_PATH) && from[0] == '\0' && descriptorHung(fromFolder))
        hangOnDescriptor(__func__, fromFolder);
    else
        hangOnNames(__func__, fromFolder, from, toFolder, to);
    return real(fromFolder, from, toFolder, to, flags);
}

EXPORT int symlink(const char *target, const char *path)
{
    REAL(symlink);
    /* The link is made; what it leads to is not reached. */
    if (wordsHung(AT_FDCWD, path)) {
        tellGui(__func__, path);
        hang(path);
    }
    return real(target, path);
}

EXPORT int unlink(const char *path)
{
    REAL(unlink);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path);
}

EXPORT int unlinkat(int folder, const char *path, int flags)
{
    REAL(unlinkat);
    hangOnName(__func__, folder, path);
    return real(folder, path, flags);
}

EXPORT int remove(const char *path)
{
    REAL(remove);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path);
}

EXPORT int rmdir(const char *path)
{
    REAL(rmdir);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path);
}

EXPORT int mkdir(const char *path, mode_t mode)
{
    REAL(mkdir);
    hangOnName(__func__, AT_FDCWD, path);
    return real(path, mode);
}

EXPORT int mkdirat(int folder, const char *path, mode_t mode)
{
    REAL(mkdirat);
    hangOnName(__func__, folder, path);
    return real(folder, path, mode);
}
