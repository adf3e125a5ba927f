// The update service's start decision and what "Check for Updates…" does in each outcome.
#include "support/FakeUpdateFramework.h"
#include "updates/UpdateService.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace {
// The key given to every harness whose start should get past the key check; the "present but empty
// key" row shows that only whether a key is present matters, never its content.
const QString kKey = QStringLiteral("pfW4oKq1G2Qh0Lm3bU9sWx8yV7tR6eN5cD4aZ3kJ2iH=");

// Turns a test-table cell into the optional the service takes. A null QVariant (the `none` cells)
// becomes nullopt, and an empty QString stays a present, empty value. The rows depend on this:
// "empty feed" differs from "no feed entry", and an empty start failure still counts as a refusal.
std::optional<QString> optionalText(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

// Refuses to start with a plain library exception instead of a UserFacingError.
class ThrowingFramework final : public UpdateFramework {
public:
    // Keeps the reason as std::string because std::runtime_error is built from one on each start.
    explicit ThrowingFramework(const QString &what) : m_what(what.toStdString()) {}
    // Throws a plain library exception, so the service has to turn any exception, not only the
    // framework's own refusal, into its stored error and warning.
    void start() override { throw std::runtime_error(m_what); }
    // A framework whose start threw must never be asked to check, so reaching this fails the test
    // at once.
    void checkForUpdates() override { QFAIL("a framework that never started was asked to check"); }

private:
    std::string m_what;
};

// One captured call of the alert callback: the headline, then the informative text.
struct Alert {
    QString message;
    QString informativeText;
};

// Builds an UpdateService over a FakeUpdateFramework that writes to the shared `log`, and collects
// every alert the service raises.
struct Harness {
    // Shared with the fake so its start, check and destroyed counts can still be read after the
    // service has dropped a framework that did not start.
    std::shared_ptr<FakeUpdateFramework::Log> log = std::make_shared<FakeUpdateFramework::Log>();
    QList<Alert> alerts;
    // Declared last, so it is destroyed first, before `alerts` that its callback appends to
    // through `this`.
    std::unique_ptr<UpdateService> service;

    // Leaving startFailure empty lets the fake start. Any present value makes it refuse, and an
    // empty one refuses without words.
    Harness(std::optional<QString> feed, std::optional<QString> key, std::optional<QString> startFailure = {})
    {
        // Configuration takes the feed first and the key second, and the service owns the fake
        // framework from here on.
        service = std::make_unique<UpdateService>(UpdateService::Configuration{std::move(feed), std::move(key)},
                                                  std::make_unique<FakeUpdateFramework>(log, std::move(startFailure)),
                                                  [this](const QString &message, const QString &informative) {
                                                      alerts.append({message, informative});
                                                  });
    }
};
} // namespace

class TestUpdates : public QObject {
    Q_OBJECT
private slots:
    void startDecision_data();
    void startDecision();
    void checkForUpdates_data();
    void checkForUpdates();
    void startingTwiceKeepsTheFirstDecision();
    void refusalIsLoggedAndShown_data();
    void refusalIsLoggedAndShown();
    void linuxFrameworkExplainsItsAbsence_data();
    void linuxFrameworkExplainsItsAbsence();
};

void TestUpdates::startDecision_data()
{
    QTest::addColumn<QVariant>("feed");
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<QVariant>("startFailure");
    QTest::addColumn<bool>("frameworkStarted");  // asked to start at all
    QTest::addColumn<QVariant>("expectedError"); // null: no error and a running updater

    const QVariant none;
    // The one error for every configuration refusal, whether the feed or the key is at fault.
    const QVariant noFeed = UpdateService::noFeedText();
    const QVariant key = kKey;

    QTest::newRow("https with key starts")
        << QVariant("https://updates.example.com/appcast.xml") << key << none << true << none;
    QTest::newRow("loopback http with port starts")
        << QVariant("http://127.0.0.1:8000/appcast.xml") << key << none << true << none;
    QTest::newRow("present but empty key counts as present")
        << QVariant("https://updates.example.com/appcast.xml") << QVariant(QString()) << none << true << none;
    QTest::newRow("plain http elsewhere")
        << QVariant("http://updates.example.com/appcast.xml") << key << none << false << noFeed;
    QTest::newRow("http localhost by name")
        << QVariant("http://localhost/appcast.xml") << key << none << false << noFeed;
    // The host begins with the loopback address but is another host, so a prefix match would
    // wrongly let it start.
    QTest::newRow("http host only starting with loopback")
        << QVariant("http://127.0.0.1.example.com/appcast.xml") << key << none << false << noFeed;
    // The scheme is compared case-sensitively, so HTTPS in capitals is refused.
    QTest::newRow("upper-case scheme") << QVariant("HTTPS://updates.example.com/appcast.xml") << key << none << false
                                       << noFeed;
    QTest::newRow("other scheme") << QVariant("ftp://updates.example.com/appcast.xml") << key << none << false
                                  << noFeed;
    QTest::newRow("relative address") << QVariant("updates/appcast.xml") << key << none << false << noFeed;
    QTest::newRow("not an address") << QVariant("https://updates example.com/appcast.xml") << key << none << false
                                    << noFeed;
    QTest::newRow("empty feed") << QVariant(QString()) << key << none << false << noFeed;
    QTest::newRow("no feed entry") << none << key << none << false << noFeed;
    QTest::newRow("valid feed without key")
        << QVariant("https://updates.example.com/appcast.xml") << none << none << false << noFeed;
    // The framework's own refusal text becomes the error word for word.
    QTest::newRow("framework refuses") << QVariant("https://updates.example.com/appcast.xml") << key
                                       << QVariant("The update feed’s signature could not be verified.") << true
                                       << QVariant("The update feed’s signature could not be verified.");
    // A refusal with empty text falls back to couldNotStartText. The start was still asked for, so
    // frameworkStarted is true.
    QTest::newRow("framework refuses without words")
        << QVariant("https://updates.example.com/appcast.xml") << key << QVariant(QString()) << true
        << QVariant(UpdateService::couldNotStartText());
}

// Before startUpdater there is neither an error nor an updater. Afterwards exactly one holds: an
// error when expectedError is set, otherwise a running updater.
void TestUpdates::startDecision()
{
    QFETCH(QVariant, feed);
    QFETCH(QVariant, key);
    QFETCH(QVariant, startFailure);
    QFETCH(bool, frameworkStarted);
    QFETCH(QVariant, expectedError);

    Harness h(optionalText(feed), optionalText(key), optionalText(startFailure));
    QVERIFY(!h.service->updateError());
    QVERIFY(!h.service->updater());

    h.service->startUpdater();

    // Counts start calls, so rows refused on configuration prove that the framework never saw
    // them.
    QCOMPARE(h.log->starts, frameworkStarted ? 1 : 0);
    QCOMPARE(h.service->updateError(), optionalText(expectedError));
    // For example, "framework refuses" has an error, so it expects no updater, and it expects the
    // fake to have been destroyed.
    const bool running = expectedError.isNull();
    QCOMPARE(h.service->updater() != nullptr, running);
    // Whatever did not start is let go; only a running updater is kept.
    QCOMPARE(h.log->destroyed, !running);
    // Starting stays silent in every row; alerts come only from checkForUpdates.
    QVERIFY(h.alerts.isEmpty());
}

void TestUpdates::checkForUpdates_data()
{
    QTest::addColumn<QVariant>("feed");
    QTest::addColumn<QVariant>("startFailure");
    // False models a check made before startUpdater was ever called.
    QTest::addColumn<bool>("callStart");
    QTest::addColumn<int>("expectedChecks");
    QTest::addColumn<QVariant>("expectedAlertText"); // null: no alert

    const QVariant feed = QStringLiteral("https://updates.example.com/appcast.xml");
    const QVariant none;

    QTest::newRow("running updater checks itself") << feed << none << true << 1 << none;
    QTest::newRow("no feed explains") << none << none << true << 0 << QVariant(UpdateService::noFeedText());
    QTest::newRow("refusal explains") << feed << QVariant("Updater is already running.") << true << 0
                                      << QVariant("Updater is already running.");
    // Even with a valid feed, checking before any start explains that the updater could not start
    // rather than that the feed is missing.
    QTest::newRow("never started") << feed << none << false << 0 << QVariant(UpdateService::couldNotStartText());
}

void TestUpdates::checkForUpdates()
{
    QFETCH(QVariant, feed);
    QFETCH(QVariant, startFailure);
    QFETCH(bool, callStart);
    QFETCH(int, expectedChecks);
    QFETCH(QVariant, expectedAlertText);

    // The key is always present here, so only the feed and the start failure decide the outcome.
    Harness h(optionalText(feed), kKey, optionalText(startFailure));
    if (callStart)
        h.service->startUpdater();
    h.service->checkForUpdates();

    // Only a running updater passes the check on to the framework; every failed case raises
    // exactly one alert instead.
    QCOMPARE(h.log->checks, expectedChecks);
    if (expectedAlertText.isNull()) {
        QVERIFY(h.alerts.isEmpty());
    } else {
        QCOMPARE(h.alerts.size(), 1);
        // The headline is fixed; only the informative text carries the reason.
        QCOMPARE(h.alerts.first().message, QStringLiteral("Updates unavailable"));
        QCOMPARE(h.alerts.first().informativeText, expectedAlertText.toString());
    }
    // Checking never changes the decision.
    const bool wasRunning = h.service->updater() != nullptr;
    h.service->checkForUpdates();
    QCOMPARE(h.service->updater() != nullptr, wasRunning);
}

// The framework refuses with "Busy.", and a second startUpdater neither asks it again nor raises
// the signal again, so the first decision stands.
void TestUpdates::startingTwiceKeepsTheFirstDecision()
{
    Harness h(QStringLiteral("https://updates.example.com/appcast.xml"), kKey, QStringLiteral("Busy."));
    // The spy is attached before the first start, so a count of 1 means the second call emitted
    // nothing.
    QSignalSpy changed(h.service.get(), &UpdateService::updateErrorChanged);
    h.service->startUpdater();
    h.service->startUpdater();
    QCOMPARE(h.log->starts, 1);
    QCOMPARE(h.service->updateError(), std::optional<QString>(QStringLiteral("Busy.")));
    QCOMPARE(changed.size(), 1);
}

// The two kinds of refusal: the fake framework refusing with a reason, and ThrowingFramework
// throwing a plain std::runtime_error.
void TestUpdates::refusalIsLoggedAndShown_data()
{
    QTest::addColumn<bool>("userFacing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the framework's own refusal") << true << QStringLiteral("Updater is already running.");
    QTest::newRow("any other exception") << false << QStringLiteral("disk full");
}

// Whatever the kind of refusal, the same warning is logged, the exception's text is kept as the
// error, and a later check shows that text.
void TestUpdates::refusalIsLoggedAndShown()
{
    QFETCH(bool, userFacing);
    QFETCH(QString, reason);
    std::unique_ptr<UpdateFramework> framework;
    if (userFacing)
        framework = std::make_unique<FakeUpdateFramework>(std::make_shared<FakeUpdateFramework::Log>(), reason);
    else
        framework = std::make_unique<ThrowingFramework>(reason);
    QList<QString> shown;
    UpdateService service({QStringLiteral("https://updates.example.com/appcast.xml"), kKey}, std::move(framework),
                          [&](const QString &, const QString &informative) { shown.append(informative); });

    // Registered before startUpdater so the warning is expected when it arrives, and QTest fails
    // if it never arrives. For "disk full" the expected line is: The updater could not start:
    // "disk full".
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("The updater could not start: \"%1\"").arg(reason)));
    service.startUpdater();
    QCOMPARE(service.updateError(), std::optional<QString>(reason));
    service.checkForUpdates();
    // The lambda keeps only the informative text, so this proves the alert carries the refusal's
    // reason unchanged.
    QCOMPARE(shown, QList<QString>{reason});
}

// A configured feed gets NoUpdateFramework's own unavailableText, while a missing feed still gets
// noFeedText, so the feed is checked before the framework is asked.
void TestUpdates::linuxFrameworkExplainsItsAbsence_data()
{
    QTest::addColumn<QVariant>("feed");
    QTest::addColumn<QString>("expectedError");
    QTest::newRow("configured feed") << QVariant("https://updates.example.com/appcast.xml")
                                     << NoUpdateFramework::unavailableText();
    QTest::newRow("no feed") << QVariant() << UpdateService::noFeedText();
}

void TestUpdates::linuxFrameworkExplainsItsAbsence()
{
    QFETCH(QVariant, feed);
    QFETCH(QString, expectedError);

    QList<QString> shown;
    UpdateService service({optionalText(feed), kKey}, std::make_unique<NoUpdateFramework>(),
                          [&](const QString &, const QString &informative) { shown.append(informative); });
    service.startUpdater();
    // No updater is kept in either row, and the following check explains with the same stored
    // text.
    QVERIFY(!service.updater());
    QCOMPARE(service.updateError(), std::optional<QString>(expectedError));
    service.checkForUpdates();
    QCOMPARE(shown, QList<QString>{expectedError});
}

QTEST_GUILESS_MAIN(TestUpdates)
#include "tst_updates.moc"
