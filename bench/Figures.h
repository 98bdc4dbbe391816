#pragma once
#include <cstdint>

// Figures the benchmarks report as counters, each held to a target. Every benchmark program runs
// through the main in Figures.cpp, which prints after the run, for each figure, its lowest,
// median and highest value over the repetitions (scripts/bench asks for several: the machine is
// shared and noisy) beside its target.
namespace bench {

// Declares that the counter `counter` of the benchmark named `benchmark` (with its arguments, as
// the console shows it) should be at most `limit` (at least, when `atMost` is false); the median
// of the runs decides. Returns true so it can initialise a namespace-scope constant.
bool Target(const char* benchmark, const char* counter, const char* what, double limit, bool atMost = true);

// This thread's CPU time in nanoseconds. The machine is shared: time spent waiting for a core
// would otherwise count against whatever was running when the wait began.
int64_t ThreadNanoseconds();
// The whole process's CPU time in nanoseconds: every thread's, a driver's rasteriser threads too.
int64_t ProcessNanoseconds();

// The process's resident memory in megabytes.
double ResidentMegabytes();
// The highest resident memory the process has had so far, in megabytes.
double PeakResidentMegabytes();

} // namespace bench
