/* A stand-in for a network mount that stopped answering, preloaded
 * (LD_PRELOAD) into a program under test. Every call that opens, reads,
 * maps or looks at a file under the folder QUENWICK_HUNG_FOLDER names (the
 * folder itself included) waits, as the kernel holds a call to a hard NFS
 * mount whose server is gone, until the process ends or the file that
 * QUENWICK_HUNG_RELEASE names appears; then it goes on as the real call. A
 * signal's handler runs meanwhile, but the call does not return. Calls on
 * any other file, and every call without QUENWICK_HUNG_FOLDER, go straight
 * to the C library.
 *
 * The calls are those Qt 5.15, FFmpeg, giflib and libpng import from
 * glibc 2.36 (nm -D --undefined-only): the open, stat, access, opendir,
 * realpath, readlink and fopen families by the name given (relative to the
 * working folder or to a descriptor's folder, or through /proc/self/fd), and
 * read, pread, readv, fstat and mmap by the descriptor, whose file is read
 * from /proc/self/fd. Calls the C library makes inside itself (fread's read)
 * are not seen: the fopen before them is. */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static char hungFolder[PATH_MAX];
static size_t hungLength;
static char releaseFile[PATH_MAX];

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

/* The same, or through /proc/self/fd/N to a file open there: opening it
 * reaches the file itself. */
static int nameHung(int folder, const char *name)
{
    int descriptor = 0;
    int used = 0;
    if (hungLength > 0 && name && sscanf(name, "/proc/self/fd/%d%n", &descriptor, &used) == 1 && name[used] == '\0')
        return descriptorHung(descriptor);
    return wordsHung(folder, name);
}

static int released(void)
{
    struct stat status;
    return releaseFile[0] && syscall(SYS_newfstatat, AT_FDCWD, releaseFile, &status, 0) == 0;
}

/* Waits as a call to the hung mount does. */
static void hang(void)
{
    const int error = errno;
    const struct timespec pause = {0, 20 * 1000 * 1000};
    while (!released())
        nanosleep(&pause, NULL);
    errno = error;
}

static void hangOnName(int folder, const char *name)
{
    if (nameHung(folder, name))
        hang();
}

static void hangOnDescriptor(int descriptor)
{
    if (descriptorHung(descriptor))
        hang();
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
    hangOnName(AT_FDCWD, path);
    return real(path, flags, mode);
}

EXPORT int open64(const char *path, int flags, ...)
{
    OPEN_MODE(flags, mode);
    REAL(open64);
    hangOnName(AT_FDCWD, path);
    return real(path, flags, mode);
}

EXPORT int openat(int folder, const char *path, int flags, ...)
{
    OPEN_MODE(flags, mode);
    REAL(openat);
    hangOnName(folder, path);
    return real(folder, path, flags, mode);
}

EXPORT int openat64(int folder, const char *path, int flags, ...)
{
    OPEN_MODE(flags, mode);
    REAL(openat64);
    hangOnName(folder, path);
    return real(folder, path, flags, mode);
}

EXPORT FILE *fopen(const char *path, const char *mode)
{
    REAL(fopen);
    hangOnName(AT_FDCWD, path);
    return real(path, mode);
}

EXPORT FILE *fopen64(const char *path, const char *mode)
{
    REAL(fopen64);
    hangOnName(AT_FDCWD, path);
    return real(path, mode);
}

EXPORT ssize_t read(int descriptor, void *buffer, size_t size)
{
    REAL(read);
    hangOnDescriptor(descriptor);
    return real(descriptor, buffer, size);
}

EXPORT ssize_t pread(int descriptor, void *buffer, size_t size, off_t offset)
{
    REAL(pread);
    hangOnDescriptor(descriptor);
    return real(descriptor, buffer, size, offset);
}

EXPORT ssize_t pread64(int descriptor, void *buffer, size_t size, off64_t offset)
{
    REAL(pread64);
    hangOnDescriptor(descriptor);
    return real(descriptor, buffer, size, offset);
}

EXPORT ssize_t readv(int descriptor, const struct iovec *vectors, int count)
{
    REAL(readv);
    hangOnDescriptor(descriptor);
    return real(descriptor, vectors, count);
}

EXPORT void *mmap(void *address, size_t length, int protection, int flags, int descriptor, off_t offset)
{
    REAL(mmap);
    if (!(flags & MAP_ANONYMOUS))
        hangOnDescriptor(descriptor);
    return real(address, length, protection, flags, descriptor, offset);
}

EXPORT void *mmap64(void *address, size_t length, int protection, int flags, int descriptor, off64_t offset)
{
    REAL(mmap64);
    if (!(flags & MAP_ANONYMOUS))
        hangOnDescriptor(descriptor);
    return real(address, length, protection, flags, descriptor, offset);
}

EXPORT int stat(const char *path, struct stat *status)
{
    REAL(stat);
    hangOnName(AT_FDCWD, path);
    return real(path, status);
}

EXPORT int stat64(const char *path, struct stat64 *status)
{
    REAL(stat64);
    hangOnName(AT_FDCWD, path);
    return real(path, status);
}

EXPORT int lstat(const char *path, struct stat *status)
{
    REAL(lstat);
    hangOnName(AT_FDCWD, path);
    return real(path, status);
}

EXPORT int lstat64(const char *path, struct stat64 *status)
{
    REAL(lstat64);
    hangOnName(AT_FDCWD, path);
    return real(path, status);
}

EXPORT int fstat(int descriptor, struct stat *status)
{
    REAL(fstat);
    hangOnDescriptor(descriptor);
    return real(descriptor, status);
}

EXPORT int fstat64(int descriptor, struct stat64 *status)
{
    REAL(fstat64);
    hangOnDescriptor(descriptor);
    return real(descriptor, status);
}

/* With AT_EMPTY_PATH and an empty name, the descriptor's own file. */
static void hangAt(int folder, const char *path, int flags)
{
    if ((flags & AT_EMPTY_PATH) && path && path[0] == '\0')
        hangOnDescriptor(folder);
    else
        hangOnName(folder, path);
}

EXPORT int fstatat(int folder, const char *path, struct stat *status, int flags)
{
    REAL(fstatat);
    hangAt(folder, path, flags);
    return real(folder, path, status, flags);
}

EXPORT int fstatat64(int folder, const char *path, struct stat64 *status, int flags)
{
    REAL(fstatat64);
    hangAt(folder, path, flags);
    return real(folder, path, status, flags);
}

EXPORT int statx(int folder, const char *path, int flags, unsigned int mask, struct statx *status)
{
    REAL(statx);
    hangAt(folder, path, flags);
    return real(folder, path, flags, mask, status);
}

EXPORT int access(const char *path, int mode)
{
    REAL(access);
    hangOnName(AT_FDCWD, path);
    return real(path, mode);
}

EXPORT int faccessat(int folder, const char *path, int mode, int flags)
{
    REAL(faccessat);
    hangOnName(folder, path);
    return real(folder, path, mode, flags);
}

EXPORT DIR *opendir(const char *path)
{
    REAL(opendir);
    hangOnName(AT_FDCWD, path);
    return real(path);
}

EXPORT char *realpath(const char *path, char *resolved)
{
    REAL(realpath);
    hangOnName(AT_FDCWD, path);
    return real(path, resolved);
}

EXPORT ssize_t readlink(const char *path, char *buffer, size_t size)
{
    REAL(readlink);
    /* A link's words are read, not the file it leads to. */
    if (wordsHung(AT_FDCWD, path))
        hang();
    return real(path, buffer, size);
}
