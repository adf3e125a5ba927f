// The rules written once over the window-system port: what a change does to a window (which
// requests it sends, when a window counts as changed or untouched, how a window system that does
// not obey is reported), which window counts as in front, and which window an open made.
#include "windows/DesktopWindows.h"

#include <QTest>

// Registered so these enums can be used as QTest columns and read back with QFETCH.
Q_DECLARE_METATYPE(WindowChange)
Q_DECLARE_METATYPE(SessionWindows::Change)

using Ids = QList<QString>;
using Listings = QList<Ids>;
using MaybeId = std::optional<QString>;
// The alias is registered under this name so an optional id can fill a column, with a null value
// meaning no window.
Q_DECLARE_METATYPE(MaybeId)

namespace {

// Splits on spaces, so ids("1 2") gives "1" and "2", and ids("") gives an empty list instead of
// one empty id.
Ids ids(const char *spaced)
{
    return QString::fromLatin1(spaced).split(u' ', Qt::SkipEmptyParts);
}

// Windows that only answer questions: each snapshot shows the next of the listings (the last one
// stays), so windows can appear while a caller waits.
class ListedWindows final : public DesktopWindows {
public:
    // Starts with one empty listing, because snapshot always needs a last listing to fall back on,
    // so this must never be left empty.
    Listings listings{{}};
    MaybeId active;
    Ids minimised;
    // Counts snapshot calls and is mutable because snapshot is const; the awaitNew test compares
    // it with the looks column.
    mutable int listed = 0;

    bool isAvailable() const override { return true; }
    Snapshot snapshot() const override
    {
        Snapshot answer;
        // The post-increment picks this call's listing, then min keeps the last one. With three
        // listings, calls 0, 1 and 2 show listings 0, 1 and 2, and call 3 shows listing 2 again.
        for (const WindowId &id : listings.at(std::min<qsizetype>(listed++, listings.size() - 1)))
            answer.windows.append(Window{.id = id, .minimised = minimised.contains(id)});
        answer.active = active;
        return answer;
    }
    // Refuses every change request; the tests that use this class only ask it questions.
    bool minimise(const WindowId &) override { return false; }
    bool restoreQuietly(const WindowId &) override { return false; }
    bool activate(const WindowId &) override { return false; }
};

// Each request is logged and obeyed or ignored.
class ScriptedWindows final : public DesktopWindows {
public:
    bool obeys = true;
    QStringList requests;

    bool isAvailable() const override { return true; }
    // Gives an empty snapshot, since apply is handed the window directly.
    Snapshot snapshot() const override { return {}; }
    bool minimise(const WindowId &window) override { return request(QStringLiteral("minimise ") + window); }
    bool restoreQuietly(const WindowId &window) override
    {
        return request(QStringLiteral("restore quietly ") + window);
    }
    bool activate(const WindowId &window) override { return request(QStringLiteral("activate ") + window); }

private:
    // Logs first and answers `obeys` after, so a refused request still appears in `requests`.
    bool request(const QString &what)
    {
        requests.append(what);
        return obeys;
    }
};

} // namespace

class TestDesktopWindows : public QObject {
    Q_OBJECT

private slots:
    // Inspect sends nothing. Park sends a minimise only to a shown window. Restore quietly and
    // focus are always sent. A refused request leaves a HostFailure of kind failed, and the
    // request is still logged.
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
        // Here obeys is false, so the empty request list and the missing failure together prove
        // that nothing was sent.
        QTest::newRow("park a minimised window leaves it")
            << WindowChange::park << true << false << QStringList() << C::untouched << none;
        QTest::newRow("park refused") << WindowChange::park << false << false << QStringList{"minimise 7"}
                                      << C::untouched
                                      << QStringLiteral("The window manager did not minimise the window.");
        QTest::newRow("restore quietly") << WindowChange::restoreQuietly << true << true
                                         << QStringList{"restore quietly 7"} << C::changed << none;
        // The window's minimised flag is not consulted, so even a shown window gets the restore
        // request.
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
    // Window "7" carries the row's minimised flag, and a HostFailure is caught so its kind and
    // detail can be checked.
    void apply()
    {
        QFETCH(WindowChange, change);
        QFETCH(bool, minimised);
        QFETCH(bool, obeys);
        QFETCH(QStringList, requests);
        QFETCH(SessionWindows::Change, expected);
        QFETCH(QString, failure);

        ScriptedWindows windows;
        windows.obeys = obeys;
        std::optional<SessionWindows::Change> answered;
        std::optional<HostFailure> failed;
        try {
            answered = windows.apply({.id = QStringLiteral("7"), .minimised = minimised}, change);
        } catch (const HostFailure &error) {
            failed = error;
        }
        // Compared before the failure check, so refused rows must still have sent exactly the
        // listed requests.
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

    // The front order is the active window if it is listed, then the shown windows from the top
    // down, then the minimised ones from the top down. Stacking lists the bottom first, so "1 2 3
    // 4" with 2 active gives 2, 4, 3, 1.
    void frontFirst_data()
    {
        QTest::addColumn<Ids>("stacking"); // bottom first
        QTest::addColumn<MaybeId>("active");
        QTest::addColumn<Ids>("minimised");
        QTest::addColumn<Ids>("order");

        QTest::newRow("active first, then top down") << ids("1 2 3 4") << MaybeId("2") << Ids() << ids("2 4 3 1");
        QTest::newRow("no active window") << ids("1 2 3") << MaybeId() << Ids() << ids("3 2 1");
        // With 4 and 2 minimised, the shown windows come first from the top down (3, 1), then the
        // minimised ones (4, 2).
        QTest::newRow("minimised ones last, top down") << ids("1 2 3 4") << MaybeId() << ids("4 2") << ids("3 1 4 2");
        QTest::newRow("a minimised active window still leads")
            << ids("1 2 3") << MaybeId("3") << ids("3") << ids("3 2 1");
        // The active window may name one that closed since the listing.
        QTest::newRow("an active window not listed") << ids("1 2") << MaybeId("9") << Ids() << ids("2 1");
        // With no windows listed the order is empty, even when an active id is named.
        QTest::newRow("nothing listed") << Ids() << MaybeId("1") << Ids() << Ids();
    }
    void frontFirst()
    {
        QFETCH(Ids, stacking);
        QFETCH(MaybeId, active);
        QFETCH(Ids, minimised);

        ListedWindows windows;
        windows.listings = {stacking};
        windows.active = active;
        windows.minimised = minimised;
        Ids order;
        for (const DesktopWindows::Window &window : windows.snapshot().frontFirst())
            order.append(window.id);
        QTEST(order, "order");
    }

    // A window system that tells the listing and the stacking apart (X11, KWin) answers the two at
    // different moments: windows open and close in between.
    void inStackingOrder_data()
    {
        // Windows are ordered by their place in the stacking, and any listed window the stacking
        // lacks goes to the bottom.
        QTest::addColumn<Ids>("listed");
        QTest::addColumn<Ids>("stacking");
        QTest::addColumn<Ids>("order");

        QTest::newRow("the stacking orders the listing") << ids("1 2 3") << ids("3 1 2") << ids("3 1 2");
        QTest::newRow("no stacking: the listing stands") << ids("5 6 7") << Ids() << ids("5 6 7");
        // Stacked ids 9 and 8 are not listed, so they are dropped from the answer.
        QTest::newRow("closed in between: left out") << ids("1 2") << ids("1 9 2 8") << ids("1 2");
        // Window 3 has no place in the stacking, so it goes first (the bottom), ahead of the
        // stacked 2 and 1.
        QTest::newRow("not stacked yet: at the bottom") << ids("1 2 3") << ids("2 1") << ids("3 2 1");
        QTest::newRow("a window stacked twice counts once") << ids("1 2") << ids("1 2 1") << ids("1 2");
        QTest::newRow("nothing listed") << Ids() << ids("1 2") << Ids();
    }
    void inStackingOrder()
    {
        QFETCH(Ids, listed);
        QFETCH(Ids, stacking);
        QTEST(DesktopWindows::inStackingOrder(listed, stacking), "order");
    }

    void awaitNew_data()
    {
        QTest::addColumn<Ids>("before");
        QTest::addColumn<Listings>("listings"); // one per look, the last one stays
        QTest::addColumn<Ids>("owned");         // the windows of the program that opened
        QTest::addColumn<Ids>("preferred");     // empty: no preference
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<MaybeId>("expected");
        // How many times the windows were listed: a window is taken at the look that shows it,
        // not at the end of the wait. -1: however many the wait allows.
        QTest::addColumn<int>("looks");

        // A zero wait allows exactly one look.
        const int once = 0;
        const int rounds = 1000; // a guard: every row below ends before it
        // Window 2 is both new and owned, so the first look already finds it.
        QTest::newRow("a new window of the program")
            << ids("1") << Listings{ids("1 2")} << ids("1 2") << Ids() << once << MaybeId("2") << 1;
        QTest::newRow("a window that was there before never counts")
            << ids("1") << Listings{ids("1")} << ids("1") << Ids() << once << MaybeId() << 1;
        // Another item of the same resume opens a window of another program meanwhile.
        QTest::newRow("another program's window never counts, however early")
            << ids("1") << Listings{ids("1 3"), ids("1 3 4")} << ids("1 4") << Ids() << rounds << MaybeId("4") << 2;
        // Two empty looks come before 5 appears, so it is taken at the third look, well inside the
        // wait.
        QTest::newRow("looks again until the window appears")
            << Ids() << Listings{Ids(), Ids(), ids("5")} << ids("5") << Ids() << rounds << MaybeId("5") << 3;
        QTest::newRow("the preferred one among several")
            << Ids() << Listings{ids("6 7")} << ids("6 7") << ids("7") << once << MaybeId("7") << 1;
        // Window 6 alone is not preferred, so the wait goes on, and 7 is taken at the second look.
        QTest::newRow("waits for the preferred one")
            << Ids() << Listings{ids("6"), ids("6 7")} << ids("6 7") << ids("7") << rounds << MaybeId("7") << 2;
        // Window 7 never appears and the zero wait ends at once, so the answer is 6, the first new
        // owned window in the listing.
        QTest::newRow("none preferred: the first new one, once the wait is over")
            << Ids() << Listings{ids("6 8")} << ids("6 8") << ids("7") << once << MaybeId("6") << 1;
        // Nothing new appears in 250 ms, so the answer is no window. The number of looks depends
        // on timing, hence -1.
        QTest::newRow("nothing new within the wait")
            << ids("1") << Listings{ids("1")} << ids("1") << Ids() << 250 << MaybeId() << -1;
    }
    // Builds `owns` from the owned ids, and sets `prefer` only when preferred ids are given; an
    // empty WindowTest means no preference.
    void awaitNew()
    {
        QFETCH(Ids, before);
        QFETCH(Listings, listings);
        QFETCH(Ids, owned);
        QFETCH(Ids, preferred);
        QFETCH(int, waitMs);

        ListedWindows windows;
        windows.listings = listings;
        const auto owns = [&owned](const DesktopWindows::Window &window) { return owned.contains(window.id); };
        DesktopWindows::WindowTest prefer;
        if (!preferred.isEmpty())
            prefer = [&preferred](const DesktopWindows::Window &window) { return preferred.contains(window.id); };
        // Windows in `before` are excluded however they match, and found is empty when the wait
        // ends with nothing taken.
        const auto found = windows.awaitNew(before, owns, std::chrono::milliseconds(waitMs), prefer);
        QTEST(found ? MaybeId(found->id) : MaybeId(), "expected");
        QFETCH(int, looks);
        if (looks >= 0)
            QCOMPARE(windows.listed, looks);
    }
};

QTEST_GUILESS_MAIN(TestDesktopWindows)
#include "tst_desktopwindows.moc"
