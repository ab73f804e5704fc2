#ifndef RATIOREPORTER_H
#define RATIOREPORTER_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The console's report, then each measured benchmark beside its baseline with
// the ratio of the two: as a time per run, real or the process's CPU time
// (ratio: the cost against the baseline's), or as runs per second (ratio: the
// rate against the baseline's).
// With --benchmark_repetitions=N the median of the repetitions is used, which
// steadies a busy machine's figures.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    enum class Figure
    {
        Milliseconds,
        Microseconds,
        CpuMilliseconds,
        PerSecond
    };
    // Benchmark run names: {measured, baseline}.
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    RatioReporter(Figure figure, std::string what, std::string unit, Pairs pairs)
        : mFigure(figure)
        , mWhat(std::move(what))
        , mUnit(std::move(unit))
        , mPairs(std::move(pairs))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const double time =
                mFigure == Figure::CpuMilliseconds ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            if (run.error_occurred || time <= 0)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && (run.run_type != Run::RT_Iteration || mMedians.count(run.run_name.str())))
                continue;
            if (median)
                mMedians.insert(run.run_name.str());
            mSeconds[run.run_name.str()] = time / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-36s %12s   %-36s %12s   %s\n", mWhat.c_str(), mUnit.c_str(), "baseline", mUnit.c_str(),
                    "ratio");
        for (const auto &pair : mPairs) {
            const auto measured = mSeconds.find(pair.first);
            const auto baseline = mSeconds.find(pair.second);
            if (measured == mSeconds.end() || baseline == mSeconds.end())
                continue;
            std::printf("%-36s %12.2f   %-36s %12.2f   %.2fx\n", pair.first.c_str(), figure(measured->second),
                        pair.second.c_str(), figure(baseline->second),
                        figure(measured->second) / figure(baseline->second));
        }
    }

private:
    double figure(double seconds) const
    {
        switch (mFigure) {
        case Figure::PerSecond:
            return 1 / seconds;
        case Figure::Microseconds:
            return seconds * 1e6;
        default:
            return seconds * 1000;
        }
    }

    Figure mFigure;
    std::string mWhat;
    std::string mUnit;
    Pairs mPairs;
    std::map<std::string, double> mSeconds;
    std::set<std::string> mMedians;
};

#endif // RATIOREPORTER_H
