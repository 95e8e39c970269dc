/* The least a crash-safe replace can do, as the floor for Open + Chang: read the
 * input, write a temporary file beside the output, flush it, rename it over the
 * output and flush the folder. With --read-back, the least a replace that
 * checks the card can do besides: after the flush, drop the copy's cached pages
 * and read it back from the device, compared with what was written, before the
 * rename.   floor_replace [--read-back] INPUT OUTPUT */
#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { ImageSize = 1 << 20 };
static unsigned char image[ImageSize];
static unsigned char back[256 * 1024];

static int fail(const char* what, const char* path) {
    perror(path);
    fprintf(stderr, "floor_replace: %s failed\n", what);
    return 1;
}

/* Whether the file holds exactly the image, read from the device. */
static int read_back(int fd) {
    if (posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) return 0;
    size_t at = 0;
    for (ssize_t n; (n = pread(fd, back, sizeof back, (off_t)at)) != 0; at += (size_t)n)
        if (n < 0 || (size_t)n > ImageSize - at || memcmp(back, image + at, (size_t)n) != 0) return 0;
    return at == ImageSize;
}

int main(int argc, char** argv) {
    const int check = argc == 4 && strcmp(argv[1], "--read-back") == 0;
    if (argc != 3 + check) {
        fputs("usage: floor_replace [--read-back] INPUT OUTPUT\n", stderr);
        return 2;
    }
    const char *input = argv[1 + check], *output = argv[2 + check];

    const int in = open(input, O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail("open", input);
    size_t got = 0;
    for (ssize_t n; got < ImageSize && (n = read(in, image + got, ImageSize - got)) > 0;) got += (size_t)n;
    close(in);

    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s.floor-%d", output, (int)getpid());
    const int out = open(temporary, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) return fail("create", temporary);
    for (size_t done = 0; done < ImageSize;) {
        const ssize_t n = write(out, image + done, ImageSize - done);
        if (n <= 0) return fail("write", temporary);
        done += (size_t)n;
    }
    if (fsync(out) != 0) return fail("fsync", temporary);
    if (check && !read_back(out)) return fail("read-back", temporary);
    if (close(out) != 0) return fail("close", temporary);
    if (rename(temporary, output) != 0) return fail("rename", output);

    char folder[4096];
    snprintf(folder, sizeof folder, "%s", output);
    const int dir = open(dirname(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) return fail("folder fsync", folder);
    close(dir);
    return 0;
}
