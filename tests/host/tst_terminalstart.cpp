// When an open stops waiting for a starting terminal: the decision over what its processes
// showed, and reading what one process shows from its stat line.
#include "platform/linux/TerminalAdapter.h"

#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using TerminalStart::Sample;
using TerminalStart::Verdict;

// Registers the sample list and the verdict with Qt's meta-type system so that QTest data columns
// can hold them.
Q_DECLARE_METATYPE(QList<TerminalStart::Sample>)
Q_DECLARE_METATYPE(TerminalStart::Verdict)

namespace {

// Looks every half second with the CPU time given; -1: nothing watched runs.
QList<Sample> looks(std::initializer_list<qint64> ticks)
{
    QList<Sample> samples;
    // Look i is taken at i × 500 ms. Eight looks therefore end at 3.5 s, and twenty-one end at 10
    // s.
    std::chrono::milliseconds elapsed{0};
    for (const qint64 value : ticks) {
        Sample sample;
        sample.elapsed = elapsed;
        // A negative value leaves cpuTicks empty, which stands for nothing watched running at that
        // look.
        if (value >= 0)
            sample.cpuTicks = quint64(value);
        samples.append(sample);
        elapsed += 500ms;
    }
    return samples;
}

// Changes only the final look. It sets held and the exit status. launchedRunning is true only when
// no status is given and that look has CPU ticks.
QList<Sample> withLast(QList<Sample> samples, bool held, std::optional<int> exitStatus = std::nullopt)
{
    samples.last().held = held;
    samples.last().exitStatus = exitStatus;
    samples.last().launchedRunning = false;
    if (!exitStatus)
        samples.last().launchedRunning = samples.last().cpuTicks.has_value();
    return samples;
}

// The launched process ended (a detached launch: its status unknown) from look `from` on.
QList<Sample> handedOverAt(QList<Sample> samples, qsizetype from)
{
    // Looks before `from` are left as they came in.
    for (qsizetype i = from; i < samples.size(); ++i)
        samples[i].launchedRunning = false;
    return samples;
}

// A stat line as the kernel writes it: 52 fields, the name in parentheses.
// fieldCount: fewer on older kernels.
QByteArray statLine(const QByteArray &name, char state, QList<qint64> cpu, qint64 exitCode, int fieldCount = 52)
{
    // Every field starts as "0". Index 0 is the pid, 1 is the parenthesised name and 2 is the
    // state.
    QList<QByteArray> fields(52, "0");
    fields[0] = "4242";
    fields[1] = "(" + name + ")";
    fields[2] = QByteArray(1, state);
    // Indices 13 to 16 hold the four CPU times. For the "running" row these add up as 7+3+20+1 =
    // 31 ticks.
    for (int i = 0; i < 4; ++i)
        fields[13 + i] = QByteArray::number(cpu[i]);
    // The exit code sits in the last field, index 51. A fieldCount of 44 drops it, so the parser
    // must then report no status.
    fields[51] = QByteArray::number(exitCode);
    return fields.mid(0, fieldCount).join(' ') + '\n';
}

} // namespace

class TestTerminalStart : public QObject {
    Q_OBJECT

private slots:
    void decidesFromTheLooks_data()
    {
        QTest::addColumn<QList<Sample>>("samples");
        QTest::addColumn<Verdict>("verdict");
        // Limits below: patience 2 s, stall limit 1 s, outer bound 10 s; a look every 0.5 s.

        QTest::newRow("no look yet") << QList<Sample>() << Verdict::keepWaiting;
        // Four looks end at 1.5 s, which is still inside the 2 s patience. Idle ticks alone do not
        // end the wait there.
        QTest::newRow("idle within the patience") << looks({3, 3, 3, 3}) << Verdict::keepWaiting;
        QTest::newRow("busy past the patience") << looks({3, 5, 8, 9, 12, 14, 20}) << Verdict::keepWaiting;
        // The ticks move at 3.0 s and the last look is at 3.5 s, only 0.5 s later, which is within
        // the 1 s stall limit.
        QTest::newRow("moved within the stall limit") << looks({3, 3, 3, 3, 3, 3, 4, 4}) << Verdict::keepWaiting;
        // The ticks last rise, to 8, at 1.0 s and stay there until 3.0 s. That is 2 s unchanged,
        // past the stall limit, and 3 s in total, past the patience.
        QTest::newRow("idle past patience and stall limit") << looks({3, 5, 8, 8, 8, 8, 8}) << Verdict::stalled;
        // A held last look keeps the wait going even after 3.5 s without any movement.
        QTest::newRow("stopped past the patience")
            << withLast(looks({3, 3, 3, 3, 3, 3, 3, 3}), true) << Verdict::keepWaiting;
        // Twenty-one looks reach 10 s, the outer bound. That stalls even though the ticks rise at
        // every look.
        QTest::newRow("busy at the outer bound")
            << looks({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) << Verdict::stalled;
        QTest::newRow("stopped at the outer bound")
            << withLast(looks({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true)
            << Verdict::stalled;
        // The launcher gone, the server it handed to is what is watched: another sum.
        QTest::newRow("handed over to the server") << looks({3, 3, 3, 3, 3, 40, 40}) << Verdict::keepWaiting;

        // 1 << 8 is the wait status for exit code 1. The bare SIGKILL value on the next row is a
        // death by that signal.
        QTest::newRow("failed at once") << withLast(looks({-1}), false, 1 << 8) << Verdict::ended;
        QTest::newRow("killed at once") << withLast(looks({-1}), false, SIGKILL) << Verdict::ended;
        QTest::newRow("failed while a server runs") << withLast(looks({2, 4}), false, 1 << 8) << Verdict::ended;
        QTest::newRow("gone with nothing to hand to") << looks({2, -1}) << Verdict::ended;
        QTest::newRow("ended well with nothing left") << withLast(looks({2, -1}), false, 0) << Verdict::ended;
        // Handed over: the patience was for the launch; the server has only the stall limit.
        QTest::newRow("handed over, the server idle") << handedOverAt(looks({2, 5, 5, 5}), 1) << Verdict::stalled;
        QTest::newRow("handed over, the server busy") << handedOverAt(looks({2, 5, 6, 7}), 1) << Verdict::keepWaiting;
        // An exit status of 0, with ticks still present on the last look, keeps the wait going.
        QTest::newRow("ended well, the server works") << withLast(looks({2, 6}), false, 0) << Verdict::keepWaiting;
    }

    void decidesFromTheLooks()
    {
        QFETCH(QList<Sample>, samples);
        QFETCH(Verdict, verdict);
        // The same limits apply to every row, matching the note in the data function.
        TerminalStart::Limits limits;
        limits.patience = 2s;
        limits.stallLimit = 1s;
        limits.outerBound = 10s;
        QCOMPARE(TerminalStart::decide(samples, limits), verdict);
    }

    void readsTheProgressOfAProcess_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("read");
        QTest::addColumn<char>("state");
        QTest::addColumn<quint64>("ticks");
        QTest::addColumn<int>("exitStatus"); // -1: none

        QTest::newRow("running") << statLine("xterm", 'R', {7, 3, 20, 1}, 0) << true << 'R' << quint64(31) << -1;
        // The name itself contains ") S 1 (". The expected S and 2 ticks require the name to end
        // at the last closing parenthesis.
        QTest::newRow("name with ') S'") << statLine("a) S 1 (b", 'S', {1, 1, 0, 0}, 0) << true << 'S' << quint64(2)
                                         << -1;
        QTest::newRow("zombie that failed")
            << statLine("sh", 'Z', {0, 1, 0, 0}, 3 << 8) << true << 'Z' << quint64(1) << (3 << 8);
        // Exit code 256 is written, but the state is S, so no status is expected. Only a zombie's
        // status counts.
        QTest::newRow("exit code of a live one ignored")
            << statLine("konsole", 'S', {0, 0, 0, 0}, 256) << true << 'S' << quint64(0) << -1;
        QTest::newRow("old kernel, no exit code")
            << statLine("sh", 'Z', {1, 1, 1, 1}, 9, 44) << true << 'Z' << quint64(4) << -1;
        QTest::newRow("cut before the CPU times")
            << QByteArray("12 (sh) S 1 1 1 0") << false << '?' << quint64(0) << -1;
        // The line is long enough to reach the CPU times, but it has no parenthesised name, so it
        // is rejected.
        QTest::newRow("no name") << QByteArray("12 sh S 1 1 1 0 0 0 0 0 0 0 0 0 0") << false << '?' << quint64(0) << -1;
    }

    void readsTheProgressOfAProcess()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, read);
        QFETCH(char, state);
        QFETCH(quint64, ticks);
        QFETCH(int, exitStatus);
        const auto progress = TerminalStart::parseProgress(line);
        QCOMPARE(progress.has_value(), read);
        if (!progress)
            return;
        QCOMPARE(progress->state, state);
        QCOMPARE(progress->cpuTicks, ticks);
        // A -1 in the column stands for an empty exitStatus.
        QCOMPARE(progress->exitStatus, exitStatus < 0 ? std::nullopt : std::optional<int>(exitStatus));
    }

    // The kernel keeps a failed child's status in its stat line until it is collected.
    void readsTheStatusOfARealZombie()
    {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        // The child exits at once with code 3. It stays a zombie because the parent does not reap
        // it until after reading.
        if (child == 0)
            _exit(3);
        std::optional<TerminalStart::Progress> progress;
        // Polls for up to 10000 ms until the stat file shows state Z. A failed open or parse
        // yields nullopt and another try.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
                progress = stat.open(QIODevice::ReadOnly) ? TerminalStart::parseProgress(stat.readAll()) : std::nullopt;
                return progress && progress->state == 'Z';
            }(),
            10000);
        // 3 << 8 = 768, which is the wait status for exit code 3.
        QCOMPARE(progress->exitStatus, std::optional<int>(3 << 8));
        int status = 0;
        // Reaping only after the read removes the zombie. WEXITSTATUS then confirms the same code.
        QCOMPARE(waitpid(child, &status, 0), child);
        QCOMPARE(WEXITSTATUS(status), 3);
    }
};

// Runs the tests under QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTerminalStart)
#include "tst_terminalstart.moc"
