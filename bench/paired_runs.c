/* Times two commands against each other, alternately (A B A B ...), and prints
 * the medians: per-pair ratio B/A is what carries over between machines.
 *
 *   paired_runs exit   PAIRS -- OURS... -- FLOOR...
 *       start to exit; fails when either command fails
 *   paired_runs window PAIRS TITLE -- OURS... -- FLOOR...
 *       start to the moment a top-level window of that title is mapped on the
 *       X server (MapNotify on the root: run it with no window manager); the
 *       process then runs SETTLE ms more (first paints, late work) before it is
 *       killed, so that its peak resident memory includes them.
 *
 * Output, one line: ours_ms floor_ms ratio ours_peak_kib floor_peak_kib
 * (medians; ratio is the median of the pairs' ratios). Warm-up pairs come first
 * and are not counted. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { WarmUp = 2, StartTimeoutMs = 60000 };

static long settle_ms(void) {
    const char* s = getenv("PAIRED_RUNS_SETTLE_MS");
    return s && *s ? atol(s) : 500;
}

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static void sleep_ms(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

static pid_t spawn(char** argv) {
    pid_t pid;
    const int error = posix_spawnp(&pid, argv[0], NULL, NULL, argv, environ);
    if (error) {
        fprintf(stderr, "paired_runs: cannot start %s: %s\n", argv[0], strerror(error));
        exit(2);
    }
    return pid;
}

/* Waits for the child; its peak resident memory in KiB, or exits on failure. */
static long reap(pid_t pid, char** argv, int killed) {
    int status;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            perror("paired_runs: wait4");
            exit(2);
        }
    const int ok = killed ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
                          : WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        fprintf(stderr, "paired_runs: %s ended with status 0x%x\n", argv[0], status);
        exit(2);
    }
    return usage.ru_maxrss;
}

static Display* display;
static Atom net_wm_name, utf8_string;

static int ignore_x_errors(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0; /* a window may be gone by the time we ask its name */
}

static int has_title(Window w, const char* title) {
    unsigned char* data = NULL;
    Atom type;
    int format;
    unsigned long count, rest;
    int same = 0;
    if (XGetWindowProperty(display, w, net_wm_name, 0, 1024, False, utf8_string, &type, &format, &count, &rest,
                           &data) == Success && data) {
        same = strcmp((const char*)data, title) == 0;
        XFree(data);
        if (same) return 1;
    }
    char* name = NULL;
    if (XFetchName(display, w, &name) && name) {
        same = strcmp(name, title) == 0;
        XFree(name);
    }
    return same;
}

/* Starts argv and returns the milliseconds until its window is mapped. */
static double time_to_window(char** argv, const char* title, long* peak) {
    XSync(display, True); /* nothing from an earlier run */
    const double start = now_ms();
    const pid_t pid = spawn(argv);
    double shown = -1;
    while (shown < 0) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == MapNotify && has_title(e.xmap.window, title)) {
                shown = now_ms() - start;
                break;
            }
        }
        if (shown >= 0) break;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fprintf(stderr, "paired_runs: %s ended (status 0x%x) before a window \"%s\" was shown\n", argv[0],
                    status, title);
            exit(2);
        }
        if (now_ms() - start > StartTimeoutMs) {
            kill(pid, SIGKILL);
            fprintf(stderr, "paired_runs: no window \"%s\" from %s\n", title, argv[0]);
            exit(2);
        }
        struct pollfd p = {ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, 20);
    }
    sleep_ms(settle_ms());
    kill(pid, SIGKILL);
    *peak = reap(pid, argv, 1);
    return shown;
}

static double time_to_exit(char** argv, long* peak) {
    const double start = now_ms();
    const pid_t pid = spawn(argv);
    *peak = reap(pid, argv, 0);
    return now_ms() - start;
}

static int by_value(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* v, int n) {
    qsort(v, (size_t)n, sizeof *v, by_value);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static void usage(void) {
    fputs("usage: paired_runs exit PAIRS -- OURS... -- FLOOR...\n"
          "       paired_runs window PAIRS TITLE -- OURS... -- FLOOR...\n",
          stderr);
    exit(2);
}

int main(int argc, char** argv) {
    if (argc < 4) usage();
    const int window = strcmp(argv[1], "window") == 0;
    if (!window && strcmp(argv[1], "exit") != 0) usage();
    const int pairs = atoi(argv[2]);
    const char* title = window ? argv[3] : NULL;
    int i = window ? 4 : 3;
    if (pairs < 1 || i >= argc || strcmp(argv[i], "--") != 0) usage();
    char** ours = &argv[++i];
    while (i < argc && strcmp(argv[i], "--") != 0) ++i;
    if (i >= argc - 1 || ours == &argv[i]) usage();
    argv[i] = NULL;
    char** floor = &argv[i + 1];

    if (window) {
        display = XOpenDisplay(NULL);
        if (!display) {
            fputs("paired_runs: cannot open the display\n", stderr);
            return 2;
        }
        XSetErrorHandler(ignore_x_errors);
        net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
        utf8_string = XInternAtom(display, "UTF8_STRING", False);
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    }

    double* t[2] = {calloc((size_t)pairs, sizeof(double)), calloc((size_t)pairs, sizeof(double))};
    double* mem[2] = {calloc((size_t)pairs, sizeof(double)), calloc((size_t)pairs, sizeof(double))};
    double* ratio = calloc((size_t)pairs, sizeof(double));
    char** cmd[2] = {ours, floor};
    for (int run = -WarmUp; run < pairs; ++run) {
        double pair[2];
        for (int side = 0; side < 2; ++side) {
            long peak = 0;
            pair[side] = window ? time_to_window(cmd[side], title, &peak) : time_to_exit(cmd[side], &peak);
            if (run >= 0) {
                t[side][run] = pair[side];
                mem[side][run] = (double)peak;
            }
            if (window) sleep_ms(100); /* let the display and any server forget the last one */
        }
        if (run >= 0) ratio[run] = pair[0] / pair[1];
    }
    printf("%.2f %.2f %.3f %.0f %.0f\n", median(t[0], pairs), median(t[1], pairs), median(ratio, pairs),
           median(mem[0], pairs), median(mem[1], pairs));
    return 0;
}
