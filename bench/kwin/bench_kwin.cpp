// Time of the KWin window backend's round trips on a headless kwin_wayland of its own (started as
// the KWin host test starts it, as an unprivileged user when run as root): ten native windows,
// then the median and the worst of many snapshots, minimises and quiet restores, and the time to
// park and to restore all ten one after the other, as a pause and a resume do. The caller's
// thread blocks for each round trip; the answer arrives on a thread of its own.
// Run: bench_kwin [rounds] (default 30); a Release build gives the figures to compare.
#include "platform/linux/KWinWindows.h"

#include "KWinTestSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int windowCount = 10;

struct Figures {
    QList<double> milliseconds;
    void add(const QElapsedTimer &timer) { milliseconds.append(timer.nsecsElapsed() / 1e6); }
    void print(const char *what)
    {
        std::sort(milliseconds.begin(), milliseconds.end());
        std::printf("%-28s median %7.2f ms   worst %7.2f ms   (%lld runs)\n", what,
                    milliseconds.at(milliseconds.size() / 2), milliseconds.last(), qlonglong(milliseconds.size()));
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QByteArray root;
    if (const QString failure = kwintest::prepareSessionFolder(&root); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    kwintest::KWinTestSession session;
    if (const QString failure = session.start(root); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    for (int i = 0; i < windowCount; ++i)
        session.launch(QStringLiteral(TEST_WINDOW),
                       {QStringLiteral("app.corvane.Bench%1").arg(i), QStringLiteral("Bench window %1").arg(i)});
    KWinWindows windows(session.bus);
    DesktopWindows::Snapshot snapshot;
    QDeadlineTimer shown(30000);
    while ((snapshot = windows.snapshot()).windows.size() < windowCount && !shown.hasExpired())
        QTest::qWait(100);
    if (snapshot.windows.size() < windowCount) {
        std::fprintf(stderr, "only %lld windows showed\n", qlonglong(snapshot.windows.size()));
        return 1;
    }
    const QList<DesktopWindows::WindowId> ids = snapshot.ids();

    Figures snapshots, minimises, restores, parks, unparks;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        windows.snapshot();
        snapshots.add(timer);

        const DesktopWindows::WindowId &one = ids.at(round % ids.size());
        timer.start();
        const bool minimised = windows.minimise(one);
        minimises.add(timer);
        timer.start();
        const bool restored = windows.restoreQuietly(one);
        restores.add(timer);
        if (!minimised || !restored) {
            std::fprintf(stderr, "KWin did not do as asked\n");
            return 1;
        }
    }
    for (int round = 0; round < std::max(1, rounds / 5); ++round) {
        timer.start();
        for (const DesktopWindows::WindowId &id : ids)
            windows.minimise(id);
        parks.add(timer);
        timer.start();
        for (const DesktopWindows::WindowId &id : ids)
            windows.restoreQuietly(id);
        unparks.add(timer);
    }
    std::printf("KWin %d windows\n", windowCount);
    snapshots.print("snapshot");
    minimises.print("minimise one");
    restores.print("restore one quietly");
    parks.print("park all ten");
    unparks.print("restore all ten");
    session.stop();
    return 0;
}
