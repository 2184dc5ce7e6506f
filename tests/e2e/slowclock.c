/* A preload library for Wine's 32-bit processes that sets the wall clock
 * to a chosen moment and lets it run slowly, so that a program taking "now"
 * lands in a known window of a few seconds however loaded the machine is.
 * Only CLOCK_REALTIME (and its coarse form) changes; the monotonic clocks
 * Wine's timers and waits use run on, so the program behaves as usual.
 *
 *   SLOWCLOCK="ANCHOR TARGET RATE"   seconds since 1970, seconds, a factor
 *
 * The wall clock reads TARGET at the real moment ANCHOR and moves RATE
 * seconds per real second. Debian's i386 Wine is built with a 64-bit
 * time_t, so it calls glibc's __clock_gettime64 and __gettimeofday64, which
 * libfaketime 0.9.10 does not replace; that is why this exists. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

struct timespec64 { int64_t tv_sec; int64_t tv_nsec; };
struct timeval64 { int64_t tv_sec; int64_t tv_usec; };

static double anchor, target, rate;
static int (*real_clock_gettime)(clockid_t, struct timespec64*);

__attribute__((constructor)) static void read_setting(void) {
    real_clock_gettime = (int (*)(clockid_t, struct timespec64*))dlsym(RTLD_NEXT, "__clock_gettime64");
    const char* setting = getenv("SLOWCLOCK");
    if (!setting || sscanf(setting, "%lf %lf %lf", &anchor, &target, &rate) != 3) anchor = 0;
}

int __clock_gettime64(clockid_t id, struct timespec64* t) {
    const int result = real_clock_gettime(id, t);
    if (result == 0 && anchor != 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) {
        const double real = (double)t->tv_sec + (double)t->tv_nsec / 1e9;
        const int64_t ns = (int64_t)((target + (real - anchor) * rate) * 1e9);
        t->tv_sec = ns / 1000000000;
        t->tv_nsec = ns % 1000000000;
    }
    return result;
}

int __gettimeofday64(struct timeval64* tv, void* zone) {
    (void)zone;
    struct timespec64 t;
    const int result = __clock_gettime64(CLOCK_REALTIME, &t);
    if (result == 0 && tv) {
        tv->tv_sec = t.tv_sec;
        tv->tv_usec = t.tv_nsec / 1000;
    }
    return result;
}

int64_t __time64(int64_t* out) {
    struct timespec64 t;
    __clock_gettime64(CLOCK_REALTIME, &t);
    if (out) *out = t.tv_sec;
    return t.tv_sec;
}
