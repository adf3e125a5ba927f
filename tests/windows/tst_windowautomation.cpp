// The runner: how replies are read, how failures reach the user, that window operations never
// overlap while opens run beside them, and that nothing blocks the main thread.
#include "TaskOutcome.h"
#include "base/Errors.h"
#include "windows/WindowAutomation.h"
#include "windows/WindowSessions.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cerrno>

Q_DECLARE_METATYPE(HostReply::Status)
Q_DECLARE_METATYPE(WindowHost)

namespace {

QCoro::Task<QStringList> bothInOrder(QCoro::Task<QString> first, QCoro::Task<QString> second)
{
    QStringList answers;
    answers.append(co_await std::move(first));
    answers.append(co_await std::move(second));
    co_return answers;
}

enum class Runner { call, open };

QCoro::Task<QString> start(WindowAutomation &automation, Runner runner, WindowHost host,
                           std::function<HostReply()> operation)
{
    return runner == Runner::open ? automation.open(host, std::move(operation))
                                  : automation.call(host, std::move(operation));
}

} // namespace

Q_DECLARE_METATYPE(Runner)

class TestWindowAutomation : public QObject {
    Q_OBJECT

private slots:
    void answerIsTrimmedText_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("expected");

        QTest::newRow("blank lines around") << QByteArray("\n\n  4711\n\n") << QStringLiteral("4711");
        QTest::newRow("carriage returns and tabs") << QByteArray("\r\n\tchanged \t\r\n") << QStringLiteral("changed");
        QTest::newRow("inner spaces kept") << QByteArray("  12|/dev/pts/3 x \n") << QStringLiteral("12|/dev/pts/3 x");
        QTest::newRow("only white space") << QByteArray(" \n\t\r\n") << QString();
        QTest::newRow("bad UTF-8 replaced") << QByteArray("id\xff\xfe") << QStringLiteral("id\uFFFD\uFFFD");
        QTest::newRow("UTF-8 decoded") << QByteArray("Caf\xc3\xa9\n") << QStringLiteral("Café");
        QTest::newRow("denial code in a success stays an answer") << QByteArray("-1743") << QStringLiteral("-1743");
    }
    void answerIsTrimmedText()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, expected);
        WindowAutomation automation;
        const auto outcome =
            finish(automation.call(WindowHost::chrome, [output] { return HostReply::answer(output); }));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, expected);
    }

    void failureBecomesSessionError_data()
    {
        QTest::addColumn<WindowHost>("host");
        QTest::addColumn<HostReply::Status>("status");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<SessionError::Kind>("kind");
        QTest::addColumn<QString>("description");

        const auto failed = HostReply::Status::failed;
        const auto message = SessionError::Kind::message;
        const auto permission = SessionError::Kind::permission;

        QTest::newRow("output carried")
            << WindowHost::chrome << failed << QByteArray("\nexecution error: boom (-10000)\n") << message
            << QStringLiteral("The browser could not complete the window request. execution error: boom (-10000)");
        QTest::newRow("empty output keeps the space")
            << WindowHost::finder << failed << QByteArray("  \n") << message
            << QStringLiteral("The file manager could not complete the window request. ");
        QTest::newRow("long output cut at 200")
            << WindowHost::terminal << failed << QByteArray(300, 'x') << message
            << QStringLiteral("The terminal could not complete the window request. ") + QString(200, u'x');
        QTest::newRow("cut counts after trimming")
            << WindowHost::safari << failed
            << QByteArray("\n\n   ") + QByteArray(150, 'a') + QByteArray(150, 'b') + "\n"
            << message
            << QStringLiteral("Firefox could not complete the window request. ") + QString(150, u'a') +
                   QString(50, u'b');
        QTest::newRow("exactly 200 kept whole")
            << WindowHost::chrome << failed << QByteArray(200, 'y') << message
            << QStringLiteral("The browser could not complete the window request. ") + QString(200, u'y');
        // 199 letters, then a character outside the basic plane (two UTF-16 units): it is the
        // 200th character and must not be split in half.
        QTest::newRow("cut keeps a wide character whole")
            << WindowHost::chrome << failed << QByteArray(199, 'a') + QByteArray("\xf0\x9f\x98\x80") + "tail" << message
            << QStringLiteral("The browser could not complete the window request. ") + QString(199, u'a') +
                   QStringLiteral("😀");
        QTest::newRow("accent stays on its letter")
            << WindowHost::chrome << failed << QByteArray(199, 'a') + QByteArray("e\xcc\x81") + "tail" << message
            << QStringLiteral("The browser could not complete the window request. ") + QString(199, u'a') +
                   QStringLiteral("e\u0301");
        QTest::newRow("denial code in a failure")
            << WindowHost::safari << failed
            << QByteArray("execution error: Not authorized to send Apple events to Safari. (-1743)") << permission
            << QStringLiteral("Firefox refused Corvane’s window request. Windows can be managed only in an X11 "
                              "session that Corvane runs in.");
        QTest::newRow("refused by the host")
            << WindowHost::terminal << HostReply::Status::refused << QByteArray("no") << permission
            << QStringLiteral("The terminal refused Corvane’s window request. Windows can be "
                              "managed only in an X11 session that Corvane runs in.");
    }
    void failureBecomesSessionError()
    {
        QFETCH(WindowHost, host);
        QFETCH(HostReply::Status, status);
        QFETCH(QByteArray, output);
        QFETCH(SessionError::Kind, kind);
        QFETCH(QString, description);

        WindowAutomation automation;
        const auto outcome = finish(automation.call(host, [status, output] { return HostReply{status, output}; }));
        const auto error = outcome.errorAs<SessionError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), kind);
        QCOMPARE(error->description(), description);
        if (kind == SessionError::Kind::permission)
            QCOMPARE(error->payload(), WindowHosts::displayName(host));
    }

    void launchFailurePassesOn()
    {
        WindowAutomation automation;
        const auto outcome = finish(automation.call(
            WindowHost::terminal, []() -> HostReply { throw PosixError(ENOENT, QStringLiteral("xterm")); }));
        QVERIFY(!outcome.errorAs<SessionError>());
        const auto error = outcome.errorAs<PosixError>();
        QVERIFY(error);
        QCOMPARE(error->code(), ENOENT);
    }

    void operationsNeverOverlap()
    {
        WindowAutomation automation;
        std::atomic<int> inside{0};
        std::atomic<int> mostInside{0};
        std::atomic<bool> onMainThread{false};
        QMutex logMutex;
        QStringList log;
        QThread *mainThread = QThread::currentThread();

        const auto operation = [&](const QString &name) {
            return [&, name] {
                if (QThread::currentThread() == mainThread)
                    onMainThread = true;
                {
                    QMutexLocker lock(&logMutex);
                    log.append(name + QStringLiteral(" start"));
                }
                const int now = ++inside;
                int seen = mostInside.load();
                while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
                }
                // Long enough that a second worker would be caught inside.
                QThread::msleep(40);
                --inside;
                {
                    QMutexLocker lock(&logMutex);
                    log.append(name + QStringLiteral(" end"));
                }
                return HostReply::answer(name.toUtf8());
            };
        };

        // Both are queued before either is awaited.
        auto first = automation.call(WindowHost::chrome, operation(QStringLiteral("A")));
        auto second = automation.call(WindowHost::finder, operation(QStringLiteral("B")));
        const auto outcome = finish(bothInOrder(std::move(first), std::move(second)));

        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(mostInside.load(), 1);
        QVERIFY(!onMainThread);
        QCOMPARE(log, (QStringList{QStringLiteral("A start"), QStringLiteral("A end"), QStringLiteral("B start"),
                                   QStringLiteral("B end")}));
    }

    void whatRunsBesideWhat_data()
    {
        QTest::addColumn<Runner>("firstRunner");
        QTest::addColumn<WindowHost>("firstHost");
        QTest::addColumn<Runner>("secondRunner");
        QTest::addColumn<WindowHost>("secondHost");
        QTest::addColumn<bool>("together");

        QTest::newRow("opens of two hosts")
            << Runner::open << WindowHost::chrome << Runner::open << WindowHost::finder << true;
        QTest::newRow("a window operation during an open")
            << Runner::open << WindowHost::terminal << Runner::call << WindowHost::terminal << true;
        QTest::newRow("an open during a window operation")
            << Runner::call << WindowHost::chrome << Runner::open << WindowHost::chrome << true;
        QTest::newRow("opens of one host follow each other")
            << Runner::open << WindowHost::finder << Runner::open << WindowHost::finder << false;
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
        QSemaphore secondStarted;
        std::atomic<bool> sawSecond{false};
        auto first = start(automation, firstRunner, firstHost, [&] {
            sawSecond = secondStarted.tryAcquire(1, together ? 5000 : 300);
            return HostReply::answer("first");
        });
        auto second = start(automation, secondRunner, secondHost, [&] {
            secondStarted.release();
            return HostReply::answer("second");
        });
        const auto outcome = finish(bothInOrder(std::move(first), std::move(second)));

        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        QCOMPARE(sawSecond.load(), together);
    }

    void openFailuresPassOn()
    {
        // An open reads its reply and carries a launch failure exactly as a window operation does.
        WindowAutomation automation;
        const auto refused = finish(automation.open(WindowHost::chrome, [] { return HostReply::refusal(); }));
        const auto refusal = refused.errorAs<SessionError>();
        QVERIFY(refusal);
        QCOMPARE(refusal->kind(), SessionError::Kind::permission);
        const auto broken = finish(automation.open(
            WindowHost::terminal, []() -> HostReply { throw PosixError(ENOENT, QStringLiteral("xterm")); }));
        const auto error = broken.errorAs<PosixError>();
        QVERIFY(error);
        QCOMPARE(error->code(), ENOENT);
    }

    void mainThreadKeepsRunningDuringAnOperation()
    {
        // The operation can only finish when the main thread's event loop releases it.
        WindowAutomation automation;
        QSemaphore released;
        QTimer::singleShot(0, [&] { released.release(); });
        const auto outcome = finish(automation.call(WindowHost::chrome, [&] {
            return released.tryAcquire(1, 5000) ? HostReply::answer("released") : HostReply::failure("blocked");
        }));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, QStringLiteral("released"));
    }
};

QTEST_GUILESS_MAIN(TestWindowAutomation)
#include "tst_windowautomation.moc"
