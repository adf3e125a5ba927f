// What a change does to a window through the window system: which requests it sends, when a
// window counts as changed or untouched, and how a window system that does not obey is reported.
#include "windows/DesktopWindows.h"

#include <QTest>

Q_DECLARE_METATYPE(WindowChange)
Q_DECLARE_METATYPE(SessionWindows::Change)

namespace {

// One window that starts minimised or not; each request is logged and obeyed or ignored.
class ScriptedWindows final : public DesktopWindows {
public:
    bool minimised = false;
    bool obeys = true;
    QStringList requests;

    bool isAvailable() const override { return true; }
    QList<WindowId> list() const override { return {QStringLiteral("7")}; }
    std::optional<WindowId> activeWindow() const override { return std::nullopt; }
    bool isMinimised(const WindowId &) const override { return minimised; }
    bool minimise(const WindowId &window) override { return request(QStringLiteral("minimise ") + window, true); }
    bool restoreQuietly(const WindowId &window) override
    {
        return request(QStringLiteral("restore quietly ") + window, false);
    }
    bool activate(const WindowId &window) override { return request(QStringLiteral("activate ") + window, false); }

private:
    bool request(const QString &what, bool minimisedAfter)
    {
        requests.append(what);
        if (obeys)
            minimised = minimisedAfter;
        return obeys;
    }
};

} // namespace

class TestDesktopWindows : public QObject {
    Q_OBJECT

private slots:
    void apply_data()
    {
        QTest::addColumn<WindowChange>("change");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<bool>("obeys");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<SessionWindows::Change>("expected");
        QTest::addColumn<QString>("failure"); // empty: none

        using C = SessionWindows::Change;
        const QString none;
        QTest::newRow("inspect sends nothing")
            << WindowChange::inspect << false << true << QStringList() << C::untouched << none;
        QTest::newRow("inspect a minimised window")
            << WindowChange::inspect << true << true << QStringList() << C::untouched << none;
        QTest::newRow("park") << WindowChange::park << false << true << QStringList{"minimise 7"} << C::changed << none;
        QTest::newRow("park a minimised window leaves it")
            << WindowChange::park << true << false << QStringList() << C::untouched << none;
        QTest::newRow("park refused") << WindowChange::park << false << false << QStringList{"minimise 7"}
                                      << C::untouched
                                      << QStringLiteral("The window manager did not minimise the window.");
        QTest::newRow("restore quietly") << WindowChange::restoreQuietly << true << true
                                         << QStringList{"restore quietly 7"} << C::changed << none;
        QTest::newRow("restore quietly a shown window is still asked")
            << WindowChange::restoreQuietly << false << true << QStringList{"restore quietly 7"} << C::changed << none;
        QTest::newRow("restore refused") << WindowChange::restoreQuietly << true << false
                                         << QStringList{"restore quietly 7"} << C::untouched
                                         << QStringLiteral("The window manager did not restore the window.");
        QTest::newRow("focus") << WindowChange::focus << true << true << QStringList{"activate 7"} << C::changed
                               << none;
        QTest::newRow("focus refused") << WindowChange::focus << false << false << QStringList{"activate 7"}
                                       << C::untouched
                                       << QStringLiteral("The window manager did not bring the window to the front.");
    }
    void apply()
    {
        QFETCH(WindowChange, change);
        QFETCH(bool, minimised);
        QFETCH(bool, obeys);
        QFETCH(QStringList, requests);
        QFETCH(SessionWindows::Change, expected);
        QFETCH(QString, failure);

        ScriptedWindows windows;
        windows.minimised = minimised;
        windows.obeys = obeys;
        std::optional<SessionWindows::Change> answered;
        std::optional<HostFailure> failed;
        try {
            answered = windows.apply(QStringLiteral("7"), change);
        } catch (const HostFailure &error) {
            failed = error;
        }
        QCOMPARE(windows.requests, requests);
        if (!failure.isEmpty()) {
            QVERIFY(failed);
            QCOMPARE(failed->kind(), HostFailure::Kind::failed);
            QCOMPARE(failed->detail(), failure);
            return;
        }
        QVERIFY(!failed);
        QCOMPARE(answered, std::optional(expected));
    }
};

QTEST_GUILESS_MAIN(TestDesktopWindows)
#include "tst_desktopwindows.moc"
