#pragma once
#include <ctime>

// CPU seconds used by the calling thread (the interface thread in the
// benchmarks), apart from the simulator's own thread.
inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
