// Times window control on a headless sway with ten foot windows: one snapshot, one window parked
// and brought back, and all ten parked then all ten brought back, as a resume and a pause do.
// Run by hand (Release build); prints medians in milliseconds.
#include "LocalSwaySession.h"
#include "platform/linux/SwayWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// runs is odd, so median() below returns the true middle sample (index 7 of 15).
constexpr int runs = 15;
constexpr int windowCount = 10;

// Returns the element at size/2 after sorting. With an even count this would be the upper of the
// two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs work runs times and returns the median of the wall-clock times in milliseconds, so one slow
// run does not move the figure.
double time(const std::function<void()> &work)
{
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(samples);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (const QString missing = LocalSwaySession::missing(); !missing.isEmpty()) {
        std::printf("SKIP: %s\n", qPrintable(missing));
        return 0;
    }
    LocalSwaySession sway;
    if (const QString failure = sway.start(); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    SwayWindows windows(sway.ipcSocket());
    for (int index = 0; index < windowCount; ++index)
        sway.exec(QStringLiteral("foot --title=bench-%1").arg(index));
    // The check is exact equality, so it holds only while the snapshot lists exactly windowCount
    // windows.
    if (!eventually([&] { return windows.snapshot().windows.size() == windowCount; })) {
        std::fprintf(stderr, "the windows did not open\n");
        return 1;
    }
    // The ids are taken once, after all the windows are open, and the same list is reused in every
    // timed run.
    const QList<DesktopWindows::WindowId> ids = windows.snapshot().ids();
    // asked collects every result with &=, so one false stays false. The runs still finish and
    // print before the exit code reports it.
    bool asked = true;

    const double snapshot = time([&] { asked &= windows.snapshot().windows.size() == windowCount; });
    const double one = time([&] {
        asked &= windows.minimise(ids.first());
        asked &= windows.restoreQuietly(ids.first());
    });
    std::vector<double> parks;
    std::vector<double> restores;
    // Parking and restoring are timed separately within one run. restart() resets the clock
    // between them, so the two figures do not overlap.
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        for (const DesktopWindows::WindowId &id : ids)
            asked &= windows.minimise(id);
        parks.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        for (const DesktopWindows::WindowId &id : ids)
            asked &= windows.restoreQuietly(id);
        restores.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("sway, %d windows (median of %d, ms)\n", windowCount, runs);
    std::printf("  snapshot                     %8.2f\n", snapshot);
    std::printf("  park + restore one window    %8.2f\n", one);
    std::printf("  park all %d                  %8.2f\n", windowCount, median(parks));
    std::printf("  restore all %d quietly       %8.2f\n", windowCount, median(restores));
    if (!asked)
        std::printf("  (some requests did not end as asked)\n");
    sway.stop();
    return asked ? 0 : 1;
}
