/*
 * Collects the targets the benchmark programs declare, runs every benchmark through a console
 * reporter that also keeps each real run's counters, then prints for each target the lowest,
 * median and highest value beside its limit. bench::Target only appends to a shared list, and
 * PrintFigures reads it after RunSpecifiedBenchmarks has filled the reporter's store. The CPU-time
 * and memory helpers read POSIX clocks and /proc files for the benchmarks to use as counters.
 */
#include "Figures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

namespace {

struct Figure {
    std::string benchmark;
    std::string counter;
    std::string what;
    double limit;
    bool atMost;
};

// A function-local static, so a Target call from another file's namespace-scope initialiser finds
// the list constructed, whatever order those initialisers run in.
std::vector<Figure>& Figures()
{
    static std::vector<Figure> figures;
    return figures;
}

// The console report, plus every repetition's counters kept for the figures.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Only iteration runs without an error feed the figures; the aggregate rows the
            // library adds for repetitions (mean, median, stddev) are left out so they are not
            // counted as extra runs.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            for (const auto& [name, counter] : run.counters)
                m_values[{run.benchmark_name(), name}].push_back(counter.value);
        }
    }

    void PrintFigures() const
    {
        if (Figures().empty())
            return;
        std::printf("\nFigures: lowest / median / highest over the runs, and the target\n");
        for (const Figure& f : Figures()) {
            std::vector<double> values = Collect(f);
            if (values.empty()) {
                std::printf("  %-40s %-12s not measured (target %s %g) - %s\n", f.benchmark.c_str(), f.counter.c_str(),
                            f.atMost ? "<=" : ">=", f.limit, f.what.c_str());
                continue;
            }
            std::sort(values.begin(), values.end());
            const size_t n = values.size();
            // With an odd count the middle value is taken; with an even one, the mean of the two
            // middle ones: {1, 2, 3, 9} gives (2 + 3) / 2 = 2.5.
            const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
            const bool met = f.atMost ? median <= f.limit : median >= f.limit;
            std::printf("  %-40s %-12s %10.3f / %10.3f / %10.3f  target %s %g: %s (%zu runs) - %s\n",
                        f.benchmark.c_str(), f.counter.c_str(), values.front(), median, values.back(),
                        f.atMost ? "<=" : ">=", f.limit, met ? "met" : "MISSED", n, f.what.c_str());
        }
    }

private:
    // The runs of a benchmark, whatever the repetition suffix the library adds to their names.
    std::vector<double> Collect(const Figure& f) const
    {
        std::vector<double> out;
        for (const auto& [key, values] : m_values) {
            const std::string& name = key.first;
            // The rfind at position 0 is a prefix test: "BM_X/chain:150/repeats:5" matches the
            // figure "BM_X/chain:150", but "BM_X/chain:1500" does not match it.
            const bool same = name == f.benchmark || name.rfind(f.benchmark + "/repeats:", 0) == 0;
            if (same && key.second == f.counter)
                out.insert(out.end(), values.begin(), values.end());
        }
        return out;
    }

    // Keyed by (run name, counter name); each run's value is appended in the order the runs were
    // reported.
    std::map<std::pair<std::string, std::string>, std::vector<double>> m_values;
};

// The system's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
std::string LoadAverages()
{
    // Stays "unknown" when the file cannot be opened or does not start with three numbers.
    char text[64] = "unknown";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        double one = 0, five = 0, fifteen = 0;
        if (std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen) == 3)
            std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
        std::fclose(f);
    }
    return text;
}

} // namespace

namespace bench {

bool Target(const char* benchmark, const char* counter, const char* what, double limit, bool atMost)
{
    Figures().push_back({benchmark, counter, what, limit, atMost});
    return true;
}

int64_t ThreadNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds combined into one count; an int64_t holds about 292 years of it.
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t ProcessNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double ResidentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    // The second field of statm is resident pages, scaled by the page size; decimal megabytes
    // (1e6), and 0 when the file cannot be read.
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

double PeakResidentMegabytes()
{
    double kilobytes = 0.0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            // VmHWM is given in kB; if no such line is found the result is 0.
            if (std::sscanf(line, "VmHWM: %lf", &kilobytes) == 1)
                break;
        }
        std::fclose(f);
    }
    return kilobytes * 1024.0 / 1e6;
}

} // namespace bench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the flags the library knows; anything left is reported and the program
    // exits with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The machine is shared: the figures mean little without the load they were taken under.
    const std::string before = LoadAverages();
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintFigures();
    std::printf("Load average (1, 5, 15 min): %s at the start, %s at the end; %ld cores\n", before.c_str(),
                LoadAverages().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
    benchmark::Shutdown();
    return 0;
}
