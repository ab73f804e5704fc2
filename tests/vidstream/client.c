/* An outside program in plain C: built against the public header and the
 * shared library only. */
#include <dvxvidstreamlib2.h>

#include <stdio.h>

static int failures = 0;
static int checks = 0;

static void check(int ok, const char *what)
{
    ++checks;
    if (!ok) {
        ++failures;
        printf("FAIL: %s\n", what);
    }
}

/* A type code makes an object or nothing; whatever it makes deletes once. */
static void checkTransport(int type, const Format *format)
{
    void *encoder = dvxGetEncoder(type, format);
    void *decoder = dvxGetDecoder(type, format);
    if (encoder) {
        check(!dvxDeleteDecoder(encoder), "an encoder is no decoder");
        check(dvxDeleteEncoder(encoder), "an encoder deletes");
        check(!dvxDeleteEncoder(encoder), "an encoder deletes once");
    }
    if (decoder) {
        check(dvxGetRecvWidth(decoder) == 0, "a fresh decoder has no stream");
        check(dvxDeleteDecoder(decoder), "a decoder deletes");
    }
}

int main(void)
{
    const Format vga = {640, 480, DVX_FORMAT_RGB, 0};
    int type;
    check(dvxGetByteSize(&vga) == 640u * 480u * 3u, "byte size of 640 x 480 RGB");
    check(dvxGetEncoder(0, &vga) == NULL, "type 0 makes no encoder");
    check(dvxGetDecoder(4, &vga) == NULL, "type 4 makes no decoder");
    check(!dvxDeleteEncoder(NULL), "deleting null fails");
    for (type = DVX_TRANSPORT_UDP; type <= DVX_TRANSPORT_MEMORY; ++type)
        checkTransport(type, &vga);
    printf("%d passed, %d failed\n", checks - failures, failures);
    return failures != 0;
}
