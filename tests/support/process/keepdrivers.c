/* Preloaded (LD_PRELOAD) into the tests of the sanitizer build and the
 * programs they start: Mesa's DRI driver (llvmpipe's swrast_dri.so) stays
 * loaded until the process ends. GLX unloads it when the X connection closes,
 * before LeakSanitizer looks at exit; what the driver keeps for the whole run
 * (blocks its own variables point to) was then reported as leaked from an
 * unknown module, in every program run. Kept loaded, those blocks are
 * reachable, and any frame in the driver can be named. Every other library
 * is closed as the C library does. */
#define _GNU_SOURCE

#include <dlfcn.h>
#include <link.h>
#include <string.h>

static int isDriDriver(void *handle)
{
    struct link_map *map = NULL;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return 0;
    const char *name = strrchr(map->l_name, '/');
    const size_t length = name ? strlen(name) : 0;
    const char suffix[] = "_dri.so";
    return length > sizeof suffix && strcmp(name + length - (sizeof suffix - 1), suffix) == 0
        && strstr(map->l_name, "/dri/") != NULL;
}

__attribute__((visibility("default"))) int dlclose(void *handle)
{
    static int (*real)(void *) = NULL;
    if (!real)
        real = (int (*)(void *))dlsym(RTLD_NEXT, "dlclose");
    if (handle && isDriDriver(handle))
        return 0;
    return real(handle);
}
