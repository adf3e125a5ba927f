// Document visits: shelf opens gathered into visits, observed paths filtered to the active
// project, the caps, clearing, and one observation pass through a fake observer.
#include "history/DocumentHistory.h"
#include "ports/OpenDocumentObserver.h"
#include "store/StoreHarness.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A fixed zone keeps the day boundaries stable whatever the machine's zone is; the midnight and
// same-day cases depend on them, and the fixture passes the same zone to the history.
const QTimeZone zone("Europe/Berlin");

// 2026-03-10 (a Tuesday) at hh:mm in Berlin.
Timestamp at(int hour, int minute, int dayOffset = 0)
{
    // The day offset is applied to the date before the time is set, so at(0, 5, 1) is five past
    // midnight on the following local day; tests shift these timestamps by seconds, e.g. at(10, 0)
    // + i.
    return Time::fromDateTime(QDateTime(QDate(2026, 3, 10).addDays(dayOffset), QTime(hour, minute), zone));
}

// Only name and path are set; every other DocumentItem field keeps its default.
DocumentItem document(const QString &name, const QString &path)
{
    DocumentItem item;
    item.name = name;
    item.path = path;
    return item;
}

// Keeps the stored order of the visit's documents, because the tests compare that order.
QStringList namesOf(const DocumentVisit &visit)
{
    QStringList names;
    for (const DocumentReference &reference : visit.documents)
        names.append(reference.name);
    return names;
}

// Answers what it is given, optionally holding the pass until released.
class FakeObserver : public OpenDocumentObserver {
public:
    // Returned unchanged by every paths() call, so any filtering seen in the results comes from
    // the history itself.
    QStringList answer;
    // started gets one permit each time a pass enters paths(), so a test can wait until a pass is
    // really running; release is taken only while hold is set, which keeps the pass blocked until
    // the test hands it a permit.
    QSemaphore started, release;
    bool hold = false;
    // Counts the passes that reached the observer, which shows when a pass was skipped or dropped.
    int calls = 0;
    QStringList paths() override
    {
        ++calls;
        started.release();
        if (hold)
            release.acquire();
        return answer;
    }
};

struct Fixture {
    StoreHarness harness;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<DocumentHistory> history;
    QUuid p, q;

    // With no projects given, P and Q are created; q is a null QUuid when only one project is
    // passed. Projects and settings go into the library before the store opens, so the history
    // sees them from the first call.
    explicit Fixture(std::vector<Project> projects = {}, AppSettings settings = {},
                     OpenDocumentObserver *observer = nullptr)
    {
        if (projects.empty()) {
            projects = {makeProject(QStringLiteral("P")), makeProject(QStringLiteral("Q"))};
        }
        p = projects[0].id;
        q = projects.size() > 1 ? projects[1].id : QUuid();
        harness.writeLibrary(PersistedState{projects, std::nullopt, settings});
        store = harness.open();
        // The observer belongs to the test.
        std::shared_ptr<OpenDocumentObserver> shared(observer, [](OpenDocumentObserver *) {});
        // The no-op deleter stops the shared_ptr from deleting an observer the test owns, often on
        // its stack; without an observer, nullptr is passed instead.
        history = std::make_unique<DocumentHistory>(store.get(), observer ? shared : nullptr, nullptr);
        history->setTimeZone(zone);
    }
    std::vector<DocumentVisit> visits(QUuid id) const
    {
        // A project whose history is unset, as it is after clearing, reads as an empty list.
        return findProject(*store, id)->documentHistory.value_or(std::vector<DocumentVisit>{});
    }
};

} // namespace

class TestDocumentHistory : public QObject {
    Q_OBJECT

private slots:
    void shelfOpensFormVisits_data();
    void shelfOpensFormVisits();
    void shelfVisitKeepsLast32Documents();
    void historyKeeps120Visits();
    void disabledHistoryRecordsNothing();
    void observedPathsBelongingToTheProject();
    void observedRepeatsAddNothingTheSameDay();
    void clearingEmptiesEverythingAndSaves();
    void observationPassRecordsForTheActiveProject();
    void staleObservationPassRecordsNothing();
};

// Each row gives a sequence of shelf opens and the visits expected from them, in a compact text
// form that the test parses and also rebuilds from the store.
void TestDocumentHistory::shelfOpensFormVisits_data()
{
    // Each open: "P:A@10:00" — project, document, time (a "+" before the time means the next day).
    QTest::addColumn<QStringList>("opens");
    // Newest first, per visit: project and documents in order, then its date.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("reopening moves to the end, date is the last open")
        << QStringList{"P:A@10:00", "P:B@10:10", "P:A@10:20"} << QStringList{"P:B,A@10:20"};
    // A gap of exactly 30 minutes joins the open visit, so the limit is inclusive; the next row
    // splits at 31 minutes.
    QTest::newRow("30 minutes exactly still continues")
        << QStringList{"P:A@10:00", "P:B@10:30"} << QStringList{"P:A,B@10:30"};
    QTest::newRow("31 minutes later is a new visit")
        << QStringList{"P:A@10:00", "P:B@10:31"} << QStringList{"P:B@10:31", "P:A@10:00"};
    // Only 15 minutes pass, yet the local day changes, so B starts its own visit.
    QTest::newRow("across midnight is a new visit")
        << QStringList{"P:A@23:50", "P:B@+00:05"} << QStringList{"P:B@+00:05", "P:A@23:50"};
    // B's time of 10:10 is earlier than the last open at 10:20; that negative gap starts a new
    // visit instead of joining, and the newest-first order puts A first.
    QTest::newRow("a clock that went back starts anew")
        << QStringList{"P:A@10:20", "P:B@10:10"} << QStringList{"P:A@10:20", "P:B@10:10"};
    // Q's open ends P's session, so B at 10:10 does not rejoin A's visit, even though it comes
    // only ten minutes after A.
    QTest::newRow("another project takes the session over")
        << QStringList{"P:A@10:00", "Q:C@10:05", "P:B@10:10"} << QStringList{"P:B@10:10", "Q:C@10:05", "P:A@10:00"};
}

void TestDocumentHistory::shelfOpensFormVisits()
{
    QFETCH(QStringList, opens);
    QFETCH(QStringList, expected);
    Fixture fixture;
    // "+00:05" loses its '+', splits into "00" and "05", and becomes at(0, 5, 1).
    const auto parseTime = [](QString text) {
        const bool nextDay = text.startsWith(QLatin1Char('+'));
        if (nextDay)
            text.remove(0, 1);
        const QStringList hm = text.split(QLatin1Char(':'));
        return at(hm[0].toInt(), hm[1].toInt(), nextDay ? 1 : 0);
    };
    // For "P:A@10:00", section 0 on ':' gives "P"; the part after the first ':' is "A@10:00",
    // whose text before '@' is "A"; the text after '@' is "10:00".
    for (const QString &open : opens) {
        const QString project = open.section(QLatin1Char(':'), 0, 0);
        const QString name = open.section(QLatin1Char(':'), 1).section(QLatin1Char('@'), 0, 0);
        const QString time = open.section(QLatin1Char('@'), 1);
        // Unclean paths: a visit holds them standardised.
        fixture.history->recordShelfOpen(
            document(name, QStringLiteral("/work//docs/./") + name + QStringLiteral(".pdf")),
            project == QLatin1String("P") ? fixture.p : fixture.q, parseTime(time));
    }
    // All visits of both projects, newest first.
    std::vector<std::pair<QString, DocumentVisit>> all;
    for (const DocumentVisit &visit : fixture.visits(fixture.p))
        all.emplace_back(QStringLiteral("P"), visit);
    for (const DocumentVisit &visit : fixture.visits(fixture.q))
        all.emplace_back(QStringLiteral("Q"), visit);
    // Both projects' lists are merged and ordered by date, newest first; stable_sort keeps each
    // project's own order when two dates are equal.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto &a, const auto &b) { return a.second.date > b.second.date; });
    QStringList actual;
    for (const auto &[project, visit] : all) {
        QVERIFY(visit.source == DocumentVisit::Source::shelf);
        for (const DocumentReference &reference : visit.documents)
            QCOMPARE(reference.path, QStringLiteral("/work/docs/") + reference.name + QStringLiteral(".pdf"));
        QString line = project + QLatin1Char(':') + namesOf(visit).join(QLatin1Char(',')) + QLatin1Char('@');
        const QDateTime local = Time::toDateTime(visit.date).toTimeZone(zone);
        // Any date other than the base day gets a "+" prefix, the same notation the data rows use.
        line += (local.date() != QDate(2026, 3, 10) ? QStringLiteral("+") : QString()) +
                local.toString(QStringLiteral("HH:mm"));
        actual.append(line);
    }
    QCOMPARE(actual, expected);
}

void TestDocumentHistory::shelfVisitKeepsLast32Documents()
{
    Fixture fixture;
    // Forty opens one second apart form one visit; only the newest 32 remain, in open order, so
    // names 8 through 39 are kept and 0 through 7 are gone.
    for (int i = 0; i < 40; ++i)
        fixture.history->recordShelfOpen(document(QString::number(i), QStringLiteral("/d/%1.pdf").arg(i)), fixture.p,
                                         at(10, 0) + i);
    const auto visits = fixture.visits(fixture.p);
    QCOMPARE(visits.size(), size_t(1));
    QCOMPARE(visits[0].documents.size(), size_t(32));
    QCOMPARE(visits[0].documents.front().name, QStringLiteral("8"));
    QCOMPARE(visits[0].documents.back().name, QStringLiteral("39"));
}

void TestDocumentHistory::historyKeeps120Visits()
{
    Fixture fixture;
    // An hour apart: each open is its own visit.
    for (int i = 0; i < 130; ++i)
        fixture.history->recordShelfOpen(document(QString::number(i), QStringLiteral("/d/%1.pdf").arg(i)), fixture.p,
                                         at(0, 0) + i * 3600.0);
    // 130 opens an hour apart give 130 visits; the cap keeps the newest 120, stored newest first,
    // so the front holds 129 and the back holds 10.
    const auto visits = fixture.visits(fixture.p);
    QCOMPARE(visits.size(), size_t(120));
    QCOMPARE(visits.front().documents.front().name, QStringLiteral("129"));
    QCOMPARE(visits.back().documents.front().name, QStringLiteral("10"));
}

void TestDocumentHistory::disabledHistoryRecordsNothing()
{
    QTemporaryDir dir;
    QFile(dir.path() + QStringLiteral("/a.pdf")).open(QIODevice::WriteOnly);
    Project project = makeProject(QStringLiteral("P"));
    project.folders.push_back({Uuid::fresh(), QStringLiteral("Work"), dir.path(), QStringLiteral("folder")});
    AppSettings settings;
    settings.documentHistoryEnabled = false;
    // Observation is switched on explicitly, so the empty result can only come from history being
    // off.
    settings.observeDocumentWindows = true;
    Fixture fixture({project}, settings);
    fixture.history->recordShelfOpen(document(QStringLiteral("a"), dir.path() + QStringLiteral("/a.pdf")), fixture.p,
                                     at(10, 0));
    fixture.history->recordObserved({dir.path() + QStringLiteral("/a.pdf")}, fixture.p, at(10, 0));
    QVERIFY(fixture.visits(fixture.p).empty());
    // No shelf session is kept while history is disabled either.
    QVERIFY(!fixture.history->shelfSession());

    // Observation needs its own switch on as well.
    settings.documentHistoryEnabled = std::nullopt;
    // Unset history counts as on here, while unset observation counts as off, so observed paths
    // still record nothing.
    settings.observeDocumentWindows = std::nullopt;
    fixture.store->setSettings(settings);
    fixture.history->recordObserved({dir.path() + QStringLiteral("/a.pdf")}, fixture.p, at(10, 0));
    QVERIFY(fixture.visits(fixture.p).empty());
}

void TestDocumentHistory::observedPathsBelongingToTheProject()
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/app");
    QDir().mkpath(root + QStringLiteral("/sub"));
    // The sibling's name begins with the same characters as root, so folder membership has to end
    // at a path separator, not match as a plain string prefix.
    QDir().mkpath(dir.path() + QStringLiteral("/app-old"));
    for (const QString &file : {QStringLiteral("/app/pricing.ods"), QStringLiteral("/app/sub/deep.pdf"),
                                QStringLiteral("/app-old/sibling.pdf")})
        QVERIFY(StoreHarness::write(dir.path() + file, "x"));

    Project project = makeProject(QStringLiteral("P"));
    // A "/" folder would contain every path, but the expected result excludes /etc/hostname, so
    // this folder alone admits nothing.
    project.folders.push_back({Uuid::fresh(), QStringLiteral("Root"), QStringLiteral("/"), QStringLiteral("folder")});
    // Given with a trailing slash; paths under root must still match.
    project.folders.push_back(
        {Uuid::fresh(), QStringLiteral("App"), root + QStringLiteral("/"), QStringLiteral("folder")});
    // A saved document counts even where no saved folder is, and keeps its own name.
    project.documents.push_back(document(QStringLiteral("The offer"), QStringLiteral("/elsewhere/offer.pdf")));
    AppSettings settings;
    settings.observeDocumentWindows = true;
    Fixture fixture({project}, settings);

    fixture.history->recordObserved(
        {
            root + QStringLiteral("/sub/../pricing.ods"),        // standardised, then inside the folder
            root + QStringLiteral("/pricing.ods"),               // the same again
            root,                                                // the folder itself
            root + QStringLiteral("/sub"),                       // a sub-folder
            root + QStringLiteral("/sub/deep.pdf"),              // deeper down still counts
            root + QStringLiteral("/gone.pdf"),                  // missing
            dir.path() + QStringLiteral("/app-old/sibling.pdf"), // same letters, other folder
            QStringLiteral("/etc/hostname"),                     // only "/" would hold it
            QStringLiteral("/elsewhere/offer.pdf"),
        },
        fixture.p, at(10, 0));

    const auto visits = fixture.visits(fixture.p);
    QCOMPARE(visits.size(), size_t(1));
    QVERIFY(visits[0].source == DocumentVisit::Source::windows);
    // Expected: the duplicate collapses into one entry, folders, the missing file and the outside
    // paths drop, and the saved document keeps its saved name instead of the file name.
    const std::vector<DocumentReference> expected{
        {QStringLiteral("The offer"), QStringLiteral("/elsewhere/offer.pdf")},
        {QStringLiteral("pricing.ods"), root + QStringLiteral("/pricing.ods")},
        {QStringLiteral("deep.pdf"), root + QStringLiteral("/sub/deep.pdf")},
    };
    // Sorted by path: the temporary folder sorts after /elsewhere only when it starts later.
    std::vector<DocumentReference> sorted = expected;
    // Visit documents are ordered by path, and the temporary folder's location varies, so the
    // expected order is computed at run time.
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.path < b.path; });
    QCOMPARE(visits[0].documents, sorted);
}

void TestDocumentHistory::observedRepeatsAddNothingTheSameDay()
{
    QTemporaryDir dir;
    QVERIFY(StoreHarness::write(dir.path() + QStringLiteral("/a.pdf"), "x"));
    Project project = makeProject(QStringLiteral("P"));
    project.folders.push_back({Uuid::fresh(), QStringLiteral("Work"), dir.path(), QStringLiteral("folder")});
    AppSettings settings;
    settings.observeDocumentWindows = true;
    Fixture fixture({project}, settings);
    const QStringList seen{dir.path() + QStringLiteral("/a.pdf")};

    fixture.history->recordObserved(seen, fixture.p, at(10, 0));
    // The same paths eight hours later on the same day add nothing; the visit's date stays at
    // 10:00.
    fixture.history->recordObserved(seen, fixture.p, at(18, 0));
    QCOMPARE(fixture.visits(fixture.p).size(), size_t(1));
    QCOMPARE(fixture.visits(fixture.p)[0].date, at(10, 0)); // an observed visit is never extended

    // The next day, the same paths make a second visit.
    fixture.history->recordObserved(seen, fixture.p, at(9, 0, 1)); // next day
    QCOMPARE(fixture.visits(fixture.p).size(), size_t(2));

    fixture.history->recordShelfOpen(document(QStringLiteral("b"), QStringLiteral("/b.pdf")), fixture.p, at(9, 5, 1));
    fixture.history->recordObserved(seen, fixture.p, at(9, 10, 1)); // another visit came in between
    // The shelf open at 9:05 is the third visit; the observation at 9:10 comes on the same day as
    // the second visit, but a newer visit lies in between, so it becomes a fourth.
    QCOMPARE(fixture.visits(fixture.p).size(), size_t(4));
}

void TestDocumentHistory::clearingEmptiesEverythingAndSaves()
{
    Fixture fixture;
    fixture.history->recordShelfOpen(document(QStringLiteral("a"), QStringLiteral("/a.pdf")), fixture.p, at(10, 0));
    fixture.history->recordShelfOpen(document(QStringLiteral("c"), QStringLiteral("/c.pdf")), fixture.q, at(10, 1));
    // Removes every project's history, including Q's, and ends the shelf session.
    fixture.history->clearDocumentHistory();
    QVERIFY(!findProject(*fixture.store, fixture.p)->documentHistory);
    QVERIFY(!findProject(*fixture.store, fixture.q)->documentHistory);
    QVERIFY(!fixture.history->shelfSession());
    // Written at once, not after the usual delay.
    const auto saved = fixture.harness.readLibrary();
    // The library is read back right away with no wait, so the cleared state must already be on
    // disk.
    QVERIFY(saved);
    for (const Project &project : saved->projects)
        QVERIFY(!project.documentHistory);

    // The next open, though within the half hour, is a visit of its own.
    fixture.history->recordShelfOpen(document(QStringLiteral("b"), QStringLiteral("/b.pdf")), fixture.q, at(10, 2));
    // b comes only one minute after c, but clearing ended the session, so its visit holds b alone.
    QCOMPARE(namesOf(fixture.visits(fixture.q).at(0)), QStringList{QStringLiteral("b")});
}

void TestDocumentHistory::observationPassRecordsForTheActiveProject()
{
    QTemporaryDir dir;
    QVERIFY(StoreHarness::write(dir.path() + QStringLiteral("/offer.pdf"), "x"));
    Project project = makeProject(QStringLiteral("P"));
    project.folders.push_back({Uuid::fresh(), QStringLiteral("Work"), dir.path(), QStringLiteral("folder")});
    project.continuity = Continuity{};
    // The active continuity is what marks P as the project the observation pass records for.
    project.continuity->active = true;
    FakeObserver observer;
    observer.answer = {dir.path() + QStringLiteral("/offer.pdf"), QStringLiteral("/tmp/unrelated.txt")};

    // Off by default: no pass at all.
    {
        Fixture fixture({project}, AppSettings{}, &observer);
        fixture.history->observeDocuments();
        // The wait gives any pass started in the background time to reach the observer.
        QTest::qWait(50); // time for a pass that must not come
        QCOMPARE(observer.calls, 0);
    }
    AppSettings settings;
    settings.observeDocumentWindows = true;
    // The first fixture was destroyed at the end of the block; the same observer is reused, and
    // its call count is still 0.
    Fixture fixture({project}, settings, &observer);
    // Held until checked: a reading that ends at once would finish the pass before the check.
    observer.hold = true;
    fixture.history->observeDocuments();
    QVERIFY(fixture.history->isObserving());
    // One permit lets paths() return; QTRY waits for the pass to finish and record. The unrelated
    // /tmp path is filtered out, leaving offer.pdf.
    observer.release.release();
    QTRY_VERIFY(!fixture.history->isObserving());
    const auto visits = fixture.visits(fixture.p);
    QCOMPARE(visits.size(), size_t(1));
    QCOMPARE(namesOf(visits[0]), QStringList{QStringLiteral("offer.pdf")});
}

void TestDocumentHistory::staleObservationPassRecordsNothing()
{
    QTemporaryDir dir;
    QVERIFY(StoreHarness::write(dir.path() + QStringLiteral("/offer.pdf"), "x"));
    Project project = makeProject(QStringLiteral("P"));
    project.folders.push_back({Uuid::fresh(), QStringLiteral("Work"), dir.path(), QStringLiteral("folder")});
    project.continuity = Continuity{};
    project.continuity->active = true;
    FakeObserver observer;
    observer.hold = true;
    observer.answer = {dir.path() + QStringLiteral("/offer.pdf")};
    AppSettings settings;
    settings.observeDocumentWindows = true;
    Fixture fixture({project}, settings, &observer);

    fixture.history->observeDocuments();
    // Waits up to five seconds until the pass is inside paths(), so the next call surely overlaps
    // it.
    QVERIFY(observer.started.tryAcquire(1, 5000));
    fixture.history->observeDocuments(); // dropped while one runs
    // Raising the scan generation while the pass is blocked makes its result stale, so nothing may
    // be recorded from it.
    fixture.store->setScanGeneration(fixture.store->scanGeneration() + 1);
    observer.release.release();
    QTRY_VERIFY(!fixture.history->isObserving());
    // A single call shows that the overlapping observeDocuments started no second pass.
    QCOMPARE(observer.calls, 1);
    QVERIFY(fixture.visits(fixture.p).empty());
}

QTEST_GUILESS_MAIN(TestDocumentHistory)
#include "tst_documenthistory.moc"
