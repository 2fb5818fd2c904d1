// What libc++ needs of the C runtime's <time.h> beyond what Wine's declares.
#pragma once
#include_next <time.h>

struct timespec {
    time_t tv_sec;
    long tv_nsec;
};
