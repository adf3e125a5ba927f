// The runner: how failures reach the user, that window operations never
// overlap while opens run beside them, and that nothing blocks the main thread.
#include "base/Errors.h"
#include "support/TaskOutcome.h"
#include "windows/SessionError.h"
#include "windows/WindowAutomation.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cerrno>

// Registered so these enums can travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(HostFailure::Kind)
Q_DECLARE_METATYPE(WindowHost)

namespace {

// Awaits first before second, so the list is always [first, second] whichever operation finishes
// first. Both tasks are created by the caller before this runs, so their operations are already
// queued with the runner.
QCoro::Task<QStringList> bothInOrder(QCoro::Task<QString> first, QCoro::Task<QString> second)
{
    QStringList answers;
    answers.append(co_await std::move(first));
    answers.append(co_await std::move(second));
    co_return answers;
}

// Chooses which of WindowAutomation's two entry points start uses: call for window operations,
// open for opens.
enum class Runner { call, open };

// Forwards operation to automation.open or automation.call for host and returns that entry point's
// task unchanged.
QCoro::Task<QString> start(WindowAutomation &automation, Runner runner, WindowHost host,
                           std::function<QString()> operation)
{
    return runner == Runner::open ? automation.open(host, std::move(operation))
                                  : automation.call(host, std::move(operation));
}

} // namespace

Q_DECLARE_METATYPE(Runner)

class TestWindowAutomation : public QObject {
    Q_OBJECT

private slots:
    // Each row throws a HostFailure of the given kind, carrying detail, from inside a call on
    // host. It then expects the SessionError kind and the full description that the runner
    // produces from it.
    void failureBecomesSessionError_data()
    {
        QTest::addColumn<WindowHost>("host");
        QTest::addColumn<HostFailure::Kind>("failure");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<SessionError::Kind>("kind");
        QTest::addColumn<QString>("description");

        const auto failed = HostFailure::Kind::failed;
        const auto message = SessionError::Kind::message;
        const auto permission = SessionError::Kind::permission;

        // The leading and trailing newlines are trimmed, and the rest follows the host's sentence
        // after one space.
        QTest::newRow("output carried")
            << WindowHost::chromium << failed << QStringLiteral("\nexecution error: boom (-10000)\n") << message
            << QStringLiteral("The browser could not complete the window request. execution error: boom (-10000)");
        // Whitespace-only output trims to nothing, but the space after the sentence stays, so the
        // description ends in a space.
        QTest::newRow("empty output keeps the space")
            << WindowHost::fileManager << failed << QStringLiteral("  \n") << message
            << QStringLiteral("The file manager could not complete the window request. ");
        // Of the 300 characters, only the first 200 are kept.
        QTest::newRow("long output cut at 200")
            << WindowHost::terminal << failed << QString(300, u'x') << message
            << QStringLiteral("The terminal could not complete the window request. ") + QString(200, u'x');
        // Trimming removes "\n\n   " first, so the 200 are counted from the first 'a': 150 a's
        // plus 50 b's. Counting before the trim would keep only 45 b's.
        QTest::newRow("cut counts after trimming")
            << WindowHost::firefox << failed
            << QStringLiteral("\n\n   ") + QString(150, u'a') + QString(150, u'b') + u'\n' << message
            << QStringLiteral("Firefox could not complete the window request. ") + QString(150, u'a') +
                   QString(50, u'b');
        // A detail of exactly 200 characters is at the limit and stays whole.
        QTest::newRow("exactly 200 kept whole")
            << WindowHost::chromium << failed << QString(200, u'y') << message
            << QStringLiteral("The browser could not complete the window request. ") + QString(200, u'y');
        // 199 letters, then a character outside the basic plane (two UTF-16 units): it is the
        // 200th character and must not be split in half.
        QTest::newRow("cut keeps a wide character whole")
            << WindowHost::chromium << failed << QString(199, u'a') + QStringLiteral("😀tail") << message
            << QStringLiteral("The browser could not complete the window request. ") + QString(199, u'a') +
                   QStringLiteral("😀");
        // "e" followed by U+0301 counts as one character here. The result keeps 199 a's plus both
        // code points, which is 201 UTF-16 units, and the accent is not cut off.
        QTest::newRow("accent stays on its letter")
            << WindowHost::chromium << failed << QString(199, u'a') + QStringLiteral("e\u0301tail") << message
            << QStringLiteral("The browser could not complete the window request. ") + QString(199, u'a') +
                   QStringLiteral("e\u0301");
        // The detail "no" does not appear in the text. A refusal becomes the fixed permission
        // message.
        QTest::newRow("refused by the host")
            << WindowHost::terminal << HostFailure::Kind::refused << QStringLiteral("no") << permission
            << QStringLiteral("The terminal refused Corvane’s window request. Windows can be "
                              "managed only in an X11 session that Corvane runs in.");
    }
    void failureBecomesSessionError()
    {
        QFETCH(WindowHost, host);
        QFETCH(HostFailure::Kind, failure);
        QFETCH(QString, detail);
        QFETCH(SessionError::Kind, kind);
        QFETCH(QString, description);

        WindowAutomation automation;
        // finish yields the task's outcome. It holds either a value or an error, read through
        // errorAs or the error and value members.
        const auto outcome = finish(automation.call(host, [failure, detail]() -> QString {
            throw failure == HostFailure::Kind::refused ? HostFailure::refused(detail) : HostFailure::failed(detail);
        }));
        const auto error = outcome.errorAs<SessionError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), kind);
        QCOMPARE(error->description(), description);
        // For permission errors, the payload also names the host by its display name.
        if (kind == SessionError::Kind::permission)
            QCOMPARE(error->payload(), WindowHosts::displayName(host));
    }

    // A PosixError thrown by the operation is not wrapped in a SessionError; the caller receives
    // it with its errno intact.
    void launchFailurePassesOn()
    {
        WindowAutomation automation;
        const auto outcome = finish(automation.call(
            WindowHost::terminal, []() -> QString { throw PosixError(ENOENT, QStringLiteral("xterm")); }));
        QVERIFY(!outcome.errorAs<SessionError>());
        const auto error = outcome.errorAs<PosixError>();
        QVERIFY(error);
        QCOMPARE(error->code(), ENOENT);
    }

    void operationsNeverOverlap()
    {
        WindowAutomation automation;
        // inside counts the operations running at this moment; mostInside keeps the highest count
        // reached.
        std::atomic<int> inside{0};
        std::atomic<int> mostInside{0};
        std::atomic<bool> onMainThread{false};
        QMutex logMutex;
        QStringList log;
        QThread *mainThread = QThread::currentThread();

        const auto operation = [&](const QString &name) {
            return [&, name] {
                // Any operation that runs on the test's own thread sets this flag, which must stay
                // false.
                if (QThread::currentThread() == mainThread)
                    onMainThread = true;
                {
                    QMutexLocker lock(&logMutex);
                    log.append(name + QStringLiteral(" start"));
                }
                const int now = ++inside;
                int seen = mostInside.load();
                // Raises mostInside to now unless another thread has already raised it at least
                // that high. On failure, compare_exchange_weak reloads seen, so the loop retries
                // against the current peak.
                while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
                }
                // Long enough that a second worker would be caught inside.
                QThread::msleep(40);
                --inside;
                {
                    QMutexLocker lock(&logMutex);
                    log.append(name + QStringLiteral(" end"));
                }
                return name;
            };
        };

        // Both are queued before either is awaited.
        auto first = automation.call(WindowHost::chromium, operation(QStringLiteral("A")));
        auto second = automation.call(WindowHost::fileManager, operation(QStringLiteral("B")));
        // A and B use different hosts, yet the checks below expect them to run one after the
        // other.
        const auto outcome = finish(bothInOrder(std::move(first), std::move(second)));

        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        // A peak of 1 shows no two operations were running at once. The log shows A ended before B
        // started, so they ran in the order they were queued.
        QCOMPARE(mostInside.load(), 1);
        QVERIFY(!onMainThread);
        QCOMPARE(log, (QStringList{QStringLiteral("A start"), QStringLiteral("A end"), QStringLiteral("B start"),
                                   QStringLiteral("B end")}));
    }

    // together is true when the second operation starts while the first is still running. This
    // covers opens of different hosts and an open mixed with a window operation, in either order.
    void whatRunsBesideWhat_data()
    {
        QTest::addColumn<Runner>("firstRunner");
        QTest::addColumn<WindowHost>("firstHost");
        QTest::addColumn<Runner>("secondRunner");
        QTest::addColumn<WindowHost>("secondHost");
        QTest::addColumn<bool>("together");

        QTest::newRow("opens of two hosts")
            << Runner::open << WindowHost::chromium << Runner::open << WindowHost::fileManager << true;
        QTest::newRow("a window operation during an open")
            << Runner::open << WindowHost::terminal << Runner::call << WindowHost::terminal << true;
        QTest::newRow("an open during a window operation")
            << Runner::call << WindowHost::chromium << Runner::open << WindowHost::chromium << true;
        // Two opens of the same host are expected to run one after the other.
        QTest::newRow("opens of one host follow each other")
            << Runner::open << WindowHost::fileManager << Runner::open << WindowHost::fileManager << false;
    }
    void whatRunsBesideWhat()
    {
        QFETCH(Runner, firstRunner);
        QFETCH(WindowHost, firstHost);
        QFETCH(Runner, secondRunner);
        QFETCH(WindowHost, secondHost);
        QFETCH(bool, together);

        // The first operation waits for the second to start; one queued behind it never does.
        WindowAutomation automation;
        // The semaphore starts with no permits, so tryAcquire succeeds only after the second
        // operation releases one.
        QSemaphore secondStarted;
        std::atomic<bool> sawSecond{false};
        auto first = start(automation, firstRunner, firstHost, [&] {
            // When together is true, the first operation waits up to 5000 ms for the second to
            // start. When it is false, the second cannot start until the first returns, so the 300
            // ms wait times out and sawSecond becomes false.
            sawSecond = secondStarted.tryAcquire(1, together ? 5000 : 300);
            return QStringLiteral("first");
        });
        auto second = start(automation, secondRunner, secondHost, [&] {
            secondStarted.release();
            return QStringLiteral("second");
        });
        const auto outcome = finish(bothInOrder(std::move(first), std::move(second)));

        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        // sawSecond is compared against together, so an overlap where none is expected also fails
        // the test.
        QCOMPARE(sawSecond.load(), together);
    }

    void openFailuresPassOn()
    {
        // An open reads its reply and carries a launch failure exactly as a window operation does.
        WindowAutomation automation;
        // Open operations return an OpenedWindow instead of a QString. A refusal still becomes a
        // permission SessionError.
        const auto refused =
            finish(automation.open(WindowHost::chromium, []() -> OpenedWindow { throw HostFailure::refused(); }));
        const auto refusal = refused.errorAs<SessionError>();
        QVERIFY(refusal);
        QCOMPARE(refusal->kind(), SessionError::Kind::permission);
        const auto broken = finish(automation.open(
            WindowHost::terminal, []() -> OpenedWindow { throw PosixError(ENOENT, QStringLiteral("xterm")); }));
        const auto error = broken.errorAs<PosixError>();
        QVERIFY(error);
        QCOMPARE(error->code(), ENOENT);
    }

    void mainThreadKeepsRunningDuringAnOperation()
    {
        // The operation can only finish when the main thread's event loop releases it.
        WindowAutomation automation;
        QSemaphore released;
        // This zero-delay timer fires only when the main thread's event loop runs. If the
        // operation blocked that thread, tryAcquire would wait the full 5000 ms and the result
        // would be "blocked".
        QTimer::singleShot(0, [&] { released.release(); });
        const auto outcome = finish(automation.call(WindowHost::chromium, [&] {
            return released.tryAcquire(1, 5000) ? QStringLiteral("released") : QStringLiteral("blocked");
        }));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, QStringLiteral("released"));
    }
};

QTEST_GUILESS_MAIN(TestWindowAutomation)
#include "tst_windowautomation.moc"
