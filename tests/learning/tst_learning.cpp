// The learning review, and shelf scans, switching, the tick and taking or dismissing suggestions
// on a store over a temporary library, with a front-window reader that answers on cue.
#include "base/Errors.h"
#include "learning/LocalLearning.h"
#include "learning/ShelfLearning.h"
#include "store/StoreHarness.h"

#include <QCoroSignal>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

namespace {

// 10:00:00 on some day; only differences matter to the review.
constexpr Timestamp tenOClock = 800000000 + 10 * 3600;

Suggestion candidate(Suggestion::Kind kind, const QString &value, const QString &title = QStringLiteral("Item"))
{
    Suggestion suggestion;
    suggestion.kind = kind;
    suggestion.value = value;
    suggestion.title = title;
    if (kind == Suggestion::Kind::tab)
        suggestion.browser = QStringLiteral("Google Chrome");
    suggestion.reason = QStringLiteral("from the reader"); // ignored by the review
    return suggestion;
}
Suggestion tab(const QString &value, const QString &title = QStringLiteral("Page"))
{
    return candidate(Suggestion::Kind::tab, value, title);
}
Suggestion folder(const QString &path, const QString &title = QStringLiteral("Folder"))
{
    return candidate(Suggestion::Kind::folder, path, title);
}

Project projectWith(const QString &name, const QStringList &folders = {}, const QStringList &links = {})
{
    Project project = makeProject(name);
    for (const QString &path : folders) {
        FolderItem item;
        item.name = path;
        item.path = path;
        project.folders.push_back(item);
    }
    for (const QString &url : links) {
        LinkItem item;
        item.title = url;
        item.url = url;
        project.links.push_back(item);
    }
    return project;
}

QStringList pendingValues(const Project &project)
{
    QStringList values;
    if (project.continuity) {
        for (const Suggestion &suggestion : project.continuity->suggestions)
            values.append(suggestion.value);
    }
    return values;
}

std::map<QString, Timestamp> sightingsOf(const Project &project)
{
    return project.continuity ? project.continuity->sightings : std::map<QString, Timestamp>{};
}

// Holds a slow reader until the test lets it answer.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// A store with two projects, "Corvane Launch" (selected, active, learning) and "Garden"
// (no continuity), and learning whose reader answers `answer`.
struct ScanFixture {
    StoreHarness harness;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<ShelfLearning> learning;
    Gate gate;
    bool slow = false;
    std::optional<QString> failure; // the reader throws with this text
    CaptureContext::Result answer;
    int reads = 0;
    QUuid launch;
    QUuid garden;

    ScanFixture()
    {
        Project first = projectWith(QStringLiteral("Corvane Launch"));
        Continuity continuity;
        continuity.active = true;
        continuity.learning = true;
        first.continuity = continuity;
        const Project second = projectWith(QStringLiteral("Garden"));
        launch = first.id;
        garden = second.id;
        harness.writeLibrary(PersistedState{{first, second}, first.id, AppSettings{}});
        store = harness.open();
        answer.first = {tab(QStringLiteral("https://example.org/plan"), QStringLiteral("Launch plan"))};
        learning = std::make_unique<ShelfLearning>(store.get(), [this]() -> QCoro::Task<CaptureContext::Result> {
            ++reads;
            if (slow)
                co_await qCoro(&gate, &Gate::opened);
            if (failure)
                throw UserFacingError(*failure);
            co_return answer;
        });
    }

    Project project(const QUuid &id) const { return findProject(*store, id).value(); }
    void makeActive(std::optional<QUuid> id)
    {
        for (const QUuid &each : {launch, garden}) {
            store->editSession(each, [&](Continuity &continuity) { continuity.active = id == each; });
        }
    }
};

} // namespace

Q_DECLARE_METATYPE(Suggestion)
Q_DECLARE_METATYPE(ShelfLearning::Decision)

class TestLearning : public QObject {
    Q_OBJECT

private slots:
    // the review
    void reasons_data();
    void reasons();
    void unsuitableTabsAreNeverSighted_data();
    void unsuitableTabsAreNeverSighted();
    void separateScans_data();
    void separateScans();
    void dismissedIsNeverSuggestedAgain();
    void fullPendingListStillRecordsSightings();
    void duplicateCandidatesGiveOneSuggestion();
    void pendingSavedElsewhereIsDropped();
    void oldSightingsAreForgotten();
    void sightingsKeepTheNewestThousand();
    void onlyTheFirstFiveHundredCandidatesCount();
    void reviewCreatesOrKeepsContinuity();
    void nameWords_data();
    void nameWords();

    // the scan
    void scanReviewsAndReportsTime();
    void scanLeavesOutUnusableCandidates();
    void scanShowsErrorsAndStillReviews();
    void scanSurvivesAThrowingReader();
    void scanGuards_data();
    void scanGuards();
    void secondScanWhileOneRunsIsDropped();
    void staleResultIsDropped_data();
    void staleResultIsDropped();
    void scanOutlivesTheLearningObject();

    // switching, the tick
    void setLearning_data();
    void setLearning();
    void tick_data();
    void tick();

    // accept or dismiss
    void accept_data();
    void accept();
    void dismiss();
    void decisionOnWhatIsNotPendingChangesNothing_data();
    void decisionOnWhatIsNotPendingChangesNothing();
};

// ---------------------------------------------------------------- the review

void TestLearning::reasons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<Suggestion>("seen");
    // Empty: not suggested on a first scan. "-": skipped altogether (not even sighted).
    QTest::addColumn<QString>("reason");

    const QString inside = QStringLiteral("Inside a saved project folder");
    const QString byName = QStringLiteral("Matches the project name");
    const QStringList app{QStringLiteral("/home/ana/app")};

    QTest::newRow("folder inside a saved folder") << "Misc" << app << QStringList() << folder("/home/ana/app/src") << inside;
    QTest::newRow("saved folder written untidily") << "Misc" << QStringList{"/home/ana//app/./lib/../"} << QStringList()
                                                   << folder("/home/ana/app/src") << inside;
    QTest::newRow("folder equal to a saved folder") << "Misc" << QStringList{"/home/ana/app/"} << QStringList()
                                                    << folder("/home/ana/app") << "-";
    QTest::newRow("folder beside a saved folder") << "Misc" << app << QStringList() << folder("/home/ana/app2") << "";
    QTest::newRow("saved folder without a path") << "Misc" << QStringList{""} << QStringList() << folder("/home/ana") << "";
    QTest::newRow("inside wins over the name") << "Source" << app << QStringList() << folder("/home/ana/app/source")
                                               << inside;
    QTest::newRow("name word in a title") << "Corvane Launch" << QStringList() << QStringList()
                                          << tab("https://example.org/a", "Launch checklist") << byName;
    QTest::newRow("name word in a folder path") << "Corvane Launch" << QStringList() << QStringList()
                                                << folder("/srv/launch-notes", "notes") << byName;
    QTest::newRow("name words ignore case") << "ROADMAP" << QStringList() << QStringList()
                                            << tab("https://example.org/r", "roadmap 2027") << byName;
    QTest::newRow("only whole words match") << "Launch" << QStringList() << QStringList()
                                            << tab("https://example.org/l", "Launcher") << "";
    QTest::newRow("The New Project has no name words") << "The New Project" << QStringList() << QStringList()
                                                       << tab("https://example.org/n", "The New Project plan") << "";
    QTest::newRow("words of two letters do not count") << "UI QA" << QStringList() << QStringList()
                                                       << tab("https://example.org/u", "ui qa") << "";
    QTest::newRow("page on a saved site")
        << "Misc" << QStringList() << QStringList{"https://Docs.Example.com/a"} << tab("https://docs.example.com/b")
        << QStringLiteral("You’ve saved other pages from docs.example.com");
    QTest::newRow("saved site, address in capitals")
        << "Misc" << QStringList() << QStringList{"https://docs.example.com/a"} << tab("HTTP://DOCS.EXAMPLE.COM/c")
        << QStringLiteral("You’ve saved other pages from docs.example.com");
    QTest::newRow("name wins over the saved site") << "Docs" << QStringList() << QStringList{"https://docs.example.com/a"}
                                                   << tab("https://docs.example.com/b", "") << byName;
    QTest::newRow("page on another site") << "Misc" << QStringList() << QStringList{"https://docs.example.com/a"}
                                          << tab("https://example.com/b") << "";
    QTest::newRow("tab already saved") << "Misc" << QStringList() << QStringList{"https://example.com/b"}
                                       << tab("https://example.com/b") << "-";
}

void TestLearning::reasons()
{
    QFETCH(QString, name);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, links);
    QFETCH(Suggestion, seen);
    QFETCH(QString, reason);
    Project project = projectWith(name, folders, links);

    LocalLearning::review({seen}, project, tenOClock);

    QVERIFY(project.continuity);
    const std::vector<Suggestion> &pending = project.continuity->suggestions;
    if (reason.isEmpty() || reason == QLatin1String("-")) {
        QVERIFY(pending.empty());
        const std::map<QString, Timestamp> expected =
            reason.isEmpty() ? std::map<QString, Timestamp>{{seen.id(), tenOClock}} : std::map<QString, Timestamp>{};
        QCOMPARE(project.continuity->sightings, expected);
        return;
    }
    QCOMPARE(pending.size(), size_t(1));
    Suggestion expected = seen;
    expected.reason = reason;
    QCOMPARE(pending.front(), expected);
    QVERIFY(project.continuity->sightings.empty());
}

void TestLearning::unsuitableTabsAreNeverSighted_data()
{
    QTest::addColumn<QString>("address");

    QTest::newRow("ftp") << "ftp://example.com/launch";
    QTest::newRow("file") << "file:///home/ana/launch.html";
    QTest::newRow("no host") << "mailto:launch@example.com";
    QTest::newRow("user name") << "https://ana@example.com/launch";
    QTest::newRow("user name and password") << "https://ana:secret@example.com/launch";
    QTest::newRow("password only") << "https://:secret@example.com/launch";
    QTest::newRow("not an address") << "https://exa mple.com/launch";
    QTest::newRow("relative") << "launch/notes";
}

void TestLearning::unsuitableTabsAreNeverSighted()
{
    QFETCH(QString, address);
    // Every rule would suggest it: name word, saved site, and a second scan much later.
    Project project = projectWith(QStringLiteral("Launch"), {}, {QStringLiteral("https://example.com/saved")});

    LocalLearning::review({tab(address, QStringLiteral("Launch"))}, project, tenOClock);
    LocalLearning::review({tab(address, QStringLiteral("Launch"))}, project, tenOClock + 3600);

    QVERIFY(project.continuity);
    QVERIFY(project.continuity->suggestions.empty());
    QVERIFY(project.continuity->sightings.empty());
}

void TestLearning::separateScans_data()
{
    QTest::addColumn<QList<double>>("scans"); // seconds after 10:00:00
    QTest::addColumn<bool>("suggested");
    QTest::addColumn<double>("sighting"); // when the kept sighting is from; -1: none

    QTest::newRow("10:01:00 is too soon") << QList<double>{0, 60} << false << 0.0;
    QTest::newRow("89 seconds is too soon") << QList<double>{0, 89} << false << 0.0;
    QTest::newRow("10:01:30") << QList<double>{0, 90} << true << 0.0;
    QTest::newRow("a scan in between keeps the first sighting") << QList<double>{0, 60, 90} << true << 0.0;
    QTest::newRow("just within seven days") << QList<double>{0, 604799} << true << 0.0;
    QTest::newRow("seven days later starts over") << QList<double>{0, 604800} << false << 604800.0;
}

void TestLearning::separateScans()
{
    QFETCH(QList<double>, scans);
    QFETCH(bool, suggested);
    QFETCH(double, sighting);
    Project project = projectWith(QStringLiteral("Misc"));
    const Suggestion page = tab(QStringLiteral("https://example.com/page"));

    for (double offset : scans)
        LocalLearning::review({page}, project, tenOClock + offset);

    const std::vector<Suggestion> &pending = project.continuity->suggestions;
    if (suggested) {
        QCOMPARE(pending.size(), size_t(1));
        QCOMPARE(pending.front().reason, QStringLiteral("Seen on separate scans of this workspace"));
    } else {
        QVERIFY(pending.empty());
    }
    QCOMPARE(sightingsOf(project), (std::map<QString, Timestamp>{{page.id(), tenOClock + sighting}}));
}

void TestLearning::dismissedIsNeverSuggestedAgain()
{
    Project project = projectWith(QStringLiteral("Launch"));
    const Suggestion page = tab(QStringLiteral("https://example.com/launch"), QStringLiteral("Launch"));
    Continuity continuity;
    continuity.dismissed = {page.id()};
    continuity.sightings = {{page.id(), tenOClock - 3600}};
    project.continuity = continuity;

    LocalLearning::review({page}, project, tenOClock);

    QVERIFY(project.continuity->suggestions.empty());
    QCOMPARE(project.continuity->dismissed, std::set<QString>{page.id()});
    QCOMPARE(project.continuity->sightings, continuity.sightings);
}

void TestLearning::fullPendingListStillRecordsSightings()
{
    Project project = projectWith(QStringLiteral("Launch"));
    Continuity continuity;
    for (int i = 0; i < 30; ++i)
        continuity.suggestions.push_back(tab(QStringLiteral("https://pending.example/%1").arg(i)));
    project.continuity = continuity;
    const Suggestion matching = tab(QStringLiteral("https://example.com/launch"), QStringLiteral("Launch"));
    const Suggestion unrelated = tab(QStringLiteral("https://example.com/other"));

    LocalLearning::review({matching, unrelated}, project, tenOClock);

    QCOMPARE(project.continuity->suggestions, continuity.suggestions);
    QCOMPARE(sightingsOf(project), (std::map<QString, Timestamp>{{unrelated.id(), tenOClock}}));

    // One slot freed: the next scan takes the match.
    project.continuity->suggestions.pop_back();
    LocalLearning::review({matching, unrelated}, project, tenOClock + 10);
    QCOMPARE(pendingValues(project).last(), matching.value);
    QCOMPARE(project.continuity->suggestions.size(), size_t(30));
}

void TestLearning::duplicateCandidatesGiveOneSuggestion()
{
    Project project = projectWith(QStringLiteral("Launch"));
    const Suggestion first = tab(QStringLiteral("https://example.com/launch"), QStringLiteral("Launch day"));
    const Suggestion again = tab(QStringLiteral("https://example.com/launch"), QStringLiteral("Launch again"));
    const Suggestion asFolder = folder(QStringLiteral("https://example.com/launch"), QStringLiteral("Launch"));

    LocalLearning::review({first, again, asFolder}, project, tenOClock);

    const std::vector<Suggestion> &pending = project.continuity->suggestions;
    QCOMPARE(pending.size(), size_t(2)); // a folder with the same text is another item
    QCOMPARE(pending[0].title, first.title);
    QCOMPARE(pending[1].kind, Suggestion::Kind::folder);

    // A later scan does not add it again either.
    LocalLearning::review({again}, project, tenOClock + 600);
    QCOMPARE(project.continuity->suggestions.size(), size_t(2));
}

void TestLearning::pendingSavedElsewhereIsDropped()
{
    Project project = projectWith(QStringLiteral("Misc"), {QStringLiteral("/w/app/")}, {QStringLiteral("https://a.example/x")});
    Continuity continuity;
    continuity.suggestions = {tab(QStringLiteral("https://b.example/1")), tab(QStringLiteral("https://a.example/x")),
                              folder(QStringLiteral("/w/app")), folder(QStringLiteral("/w/other")),
                              tab(QStringLiteral("https://b.example/2"))};
    project.continuity = continuity;

    LocalLearning::review({}, project, tenOClock);

    QCOMPARE(pendingValues(project),
             (QStringList{"https://b.example/1", "/w/other", "https://b.example/2"}));
}

void TestLearning::oldSightingsAreForgotten()
{
    Project project = projectWith(QStringLiteral("Misc"));
    Continuity continuity;
    continuity.sightings = {{QStringLiteral("old"), tenOClock - 604800},
                            {QStringLiteral("recent"), tenOClock - 604799},
                            {QStringLiteral("ahead"), tenOClock + 5}};
    project.continuity = continuity;

    LocalLearning::review({}, project, tenOClock);

    QCOMPARE(sightingsOf(project), (std::map<QString, Timestamp>{{QStringLiteral("recent"), tenOClock - 604799},
                                                                 {QStringLiteral("ahead"), tenOClock + 5}}));
}

void TestLearning::sightingsKeepTheNewestThousand()
{
    Project project = projectWith(QStringLiteral("Misc"));
    Continuity continuity;
    for (int i = 0; i < 1000; ++i)
        continuity.sightings[QStringLiteral("seen%1").arg(i)] = tenOClock - 2000 + i; // seen0 is the oldest
    project.continuity = continuity;
    std::vector<Suggestion> seen;
    for (int i = 0; i < 3; ++i)
        seen.push_back(tab(QStringLiteral("https://example.com/new%1").arg(i)));

    LocalLearning::review(seen, project, tenOClock);

    const std::map<QString, Timestamp> sightings = sightingsOf(project);
    QCOMPARE(sightings.size(), size_t(1000));
    for (const Suggestion &page : seen)
        QCOMPARE(sightings.at(page.id()), tenOClock);
    for (int i = 0; i < 3; ++i)
        QVERIFY(!sightings.contains(QStringLiteral("seen%1").arg(i)));
    QCOMPARE(sightings.at(QStringLiteral("seen3")), tenOClock - 1997);
}

void TestLearning::onlyTheFirstFiveHundredCandidatesCount()
{
    Project project = projectWith(QStringLiteral("Misc"));
    std::vector<Suggestion> seen;
    for (int i = 0; i < 501; ++i)
        seen.push_back(tab(QStringLiteral("https://example.com/%1").arg(i)));

    LocalLearning::review(seen, project, tenOClock);

    const std::map<QString, Timestamp> sightings = sightingsOf(project);
    QVERIFY(sightings.contains(seen[499].id()));
    QVERIFY(!sightings.contains(seen[500].id()));
}

void TestLearning::reviewCreatesOrKeepsContinuity()
{
    Project bare = projectWith(QStringLiteral("Misc"));
    LocalLearning::review({}, bare, tenOClock);
    QCOMPARE(bare.continuity, std::optional(Continuity{}));

    Project kept = projectWith(QStringLiteral("Launch"));
    Continuity continuity;
    continuity.active = true;
    continuity.learning = true;
    continuity.lastAction = QStringLiteral("Resumed");
    continuity.dismissed = {QStringLiteral("gone")};
    continuity.returnMarker = ReturnMarker{QStringLiteral("note"), std::nullopt, true};
    kept.continuity = continuity;
    const Project before = kept;
    const Suggestion match = tab(QStringLiteral("https://example.com/launch"), QStringLiteral("Launch"));

    LocalLearning::review({match}, kept, tenOClock);

    Continuity expected = continuity;
    expected.suggestions = {match};
    expected.suggestions.front().reason = QStringLiteral("Matches the project name");
    QCOMPARE(kept.continuity, std::optional(expected));
    kept.continuity = before.continuity;
    QCOMPARE(kept, before); // nothing but the continuity record changes
}

void TestLearning::nameWords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("filler words only") << "The New Project" << QStringList();
    QTest::newRow("untitled") << "Untitled Project 12" << QStringList();
    QTest::newRow("punctuation splits") << "Q3-Budget_Review (draft)" << QStringList{"budget", "draft", "review"};
    QTest::newRow("letters beyond ASCII") << "Ärger über Straßen" << QStringList{"straßen", "ärger", "über"};
    QTest::newRow("digits count") << "Release 2027" << QStringList{"2027", "release"};
}

void TestLearning::nameWords()
{
    QFETCH(QString, name);
    QFETCH(QStringList, words);
    const std::set<QString> found = LocalLearning::nameWords(name);
    QCOMPARE(QStringList(found.begin(), found.end()), words);
}

// ---------------------------------------------------------------- the scan

void TestLearning::scanReviewsAndReportsTime()
{
    ScanFixture f;
    QSignalSpy scanning(f.store.get(), &AppStore::scanningProjectChanged);

    QCoro::waitFor(f.learning->scanShelf(f.launch));

    QCOMPARE(f.reads, 1);
    QCOMPARE(pendingValues(f.project(f.launch)), QStringList{"https://example.org/plan"});
    QCOMPARE(scanning.count(), 2); // on, then off
    QCOMPARE(f.store->scanningProject(), std::nullopt);
    const QString feedback = f.store->scanFeedback().at(f.launch);
    QVERIFY2(feedback.startsWith(QStringLiteral("Scanned at ")), qPrintable(feedback));
    const QString time = feedback.mid(11);
    QVERIFY2(QLocale().toTime(time, QLocale::ShortFormat).isValid(), qPrintable(time));
    QVERIFY(!f.store->scanFeedback().contains(f.garden));

    QVERIFY(f.store->flush());
    const std::optional<PersistedState> saved = f.harness.readLibrary();
    QVERIFY(saved);
    QCOMPARE(saved->projects, f.store->projects());
}

void TestLearning::scanLeavesOutUnusableCandidates()
{
    ScanFixture f;
    // Each of these would be suggested by name if it reached the review.
    const QString huge = QStringLiteral("https://example.org/") + QString(9000, QLatin1Char('a'));
    f.answer.first = {tab(huge, QStringLiteral("Launch")),
                      tab(QStringLiteral("https://example.org/a") + QChar(0) + QStringLiteral("b"), QStringLiteral("Launch")),
                      folder(QStringLiteral("/srv/launch\nnotes"), QStringLiteral("Launch")),
                      folder(QStringLiteral("/srv/launch\rnotes"), QStringLiteral("Launch")),
                      folder(QString(), QStringLiteral("Launch")),
                      tab(QStringLiteral("https://example.org/launch"), QString())};

    QCoro::waitFor(f.learning->scanShelf(f.launch));

    QCOMPARE(pendingValues(f.project(f.launch)), QStringList{"https://example.org/launch"});
    QVERIFY(sightingsOf(f.project(f.launch)).empty());
    QVERIFY(f.store->scanFeedback().at(f.launch).startsWith(QStringLiteral("Scanned at ")));
}

void TestLearning::scanShowsErrorsAndStillReviews()
{
    ScanFixture f;
    f.answer.second = {QStringLiteral("Chromium did not answer."), QStringLiteral("Firefox is not responding.")};

    QCoro::waitFor(f.learning->scanShelf(f.launch));

    QCOMPARE(f.store->scanFeedback().at(f.launch),
             QStringLiteral("Chromium did not answer.\nFirefox is not responding."));
    QCOMPARE(pendingValues(f.project(f.launch)), QStringList{"https://example.org/plan"});
    QCOMPARE(f.store->scanningProject(), std::nullopt);
}

void TestLearning::scanSurvivesAThrowingReader()
{
    ScanFixture f;
    f.failure = QStringLiteral("The file manager stopped answering.");
    const Project before = f.project(f.launch);

    f.learning->startScan(f.launch);

    QTRY_COMPARE(f.store->scanningProject(), std::nullopt);
    QCOMPARE(f.reads, 1);
    QCOMPARE(f.store->scanFeedback().at(f.launch), *f.failure);
    QCOMPARE(f.project(f.launch), before);

    // The store is usable afterwards: the next scan runs.
    f.failure.reset();
    QCoro::waitFor(f.learning->scanShelf(f.launch));
    QCOMPARE(f.reads, 2);
    QCOMPARE(pendingValues(f.project(f.launch)), QStringList{"https://example.org/plan"});
}

void TestLearning::scanGuards_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("runs");

    QTest::newRow("selected and active") << "active" << true;
    QTest::newRow("selected while nothing is active") << "none active" << true;
    QTest::newRow("during a resume") << "restoring" << false;
    QTest::newRow("not the selected project") << "other selected" << false;
    QTest::newRow("another project is active") << "other active" << false;
    QTest::newRow("nothing selected") << "no selection" << false;
}

void TestLearning::scanGuards()
{
    QFETCH(QString, situation);
    QFETCH(bool, runs);
    ScanFixture f;
    if (situation == QLatin1String("none active"))
        f.makeActive(std::nullopt);
    else if (situation == QLatin1String("restoring"))
        f.store->setIsRestoring(true);
    else if (situation == QLatin1String("other selected"))
        f.store->setSelectedProjectID(f.garden);
    else if (situation == QLatin1String("other active"))
        f.makeActive(f.garden);
    else if (situation == QLatin1String("no selection"))
        f.store->setSelectedProjectID(std::nullopt);
    const std::vector<Project> before = f.store->projects();
    QSignalSpy scanning(f.store.get(), &AppStore::scanningProjectChanged);

    QCoro::waitFor(f.learning->scanShelf(f.launch));

    QCOMPARE(f.reads, runs ? 1 : 0);
    QCOMPARE(f.store->scanFeedback().contains(f.launch), runs);
    QCOMPARE(scanning.count(), runs ? 2 : 0);
    QCOMPARE(f.store->scanningProject(), std::nullopt);
    if (!runs)
        QCOMPARE(f.store->projects(), before);
    else
        QCOMPARE(pendingValues(f.project(f.launch)), QStringList{"https://example.org/plan"});
}

void TestLearning::secondScanWhileOneRunsIsDropped()
{
    ScanFixture f;
    f.slow = true;

    f.learning->startScan(f.launch);
    QCOMPARE(f.store->scanningProject(), std::optional(f.launch));
    f.learning->startScan(f.launch);
    f.learning->startScan(f.garden);
    QCOMPARE(f.reads, 1);

    emit f.gate.opened();
    QTRY_COMPARE(f.store->scanningProject(), std::nullopt);
    QCOMPARE(f.reads, 1);
    QCOMPARE(pendingValues(f.project(f.launch)), QStringList{"https://example.org/plan"});

    // Once it has ended, the next request runs.
    f.slow = false;
    QCoro::waitFor(f.learning->scanShelf(f.launch));
    QCOMPARE(f.reads, 2);
}

void TestLearning::staleResultIsDropped_data()
{
    QTest::addColumn<QString>("meanwhile");

    QTest::newRow("another project selected") << "select";
    QTest::newRow("generation raised") << "generation";
    QTest::newRow("learning switched") << "learning";
}

void TestLearning::staleResultIsDropped()
{
    QFETCH(QString, meanwhile);
    ScanFixture f;
    f.slow = true;

    f.learning->startScan(f.launch);
    QCOMPARE(f.store->scanningProject(), std::optional(f.launch));
    if (meanwhile == QLatin1String("select"))
        f.store->setSelectedProjectID(f.garden);
    else if (meanwhile == QLatin1String("generation"))
        f.store->setScanGeneration(f.store->scanGeneration() + 1);
    else
        f.learning->setLearning(true, f.launch);
    const std::vector<Project> before = f.store->projects();

    emit f.gate.opened();

    QTRY_COMPARE(f.store->scanningProject(), std::nullopt);
    QCOMPARE(f.reads, 1);
    QCOMPARE(f.store->projects(), before);
    QVERIFY(f.store->scanFeedback().empty());
}

void TestLearning::scanOutlivesTheLearningObject()
{
    ScanFixture f;
    f.slow = true;
    f.learning->startScan(f.launch);
    QCOMPARE(f.store->scanningProject(), std::optional(f.launch));

    f.learning.reset();
    emit f.gate.opened();

    QTRY_COMPARE(f.store->scanningProject(), std::nullopt);
    QCOMPARE(pendingValues(f.project(f.launch)), QStringList{"https://example.org/plan"});
}

// ---------------------------------------------------------------- switching, the tick

void TestLearning::setLearning_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("scans");

    QTest::newRow("on for the active project") << "launch" << true << true;
    QTest::newRow("off for the active project") << "launch" << false << false;
    QTest::newRow("on for a project that is not active") << "garden" << true << false;
    QTest::newRow("unknown project") << "unknown" << true << false;
}

void TestLearning::setLearning()
{
    QFETCH(QString, target);
    QFETCH(bool, on);
    QFETCH(bool, scans);
    ScanFixture f;
    f.store->editSession(f.launch, [](Continuity &continuity) { continuity.learning = false; });
    const QUuid id = target == QLatin1String("launch") ? f.launch
                     : target == QLatin1String("garden") ? f.garden
                                                          : Uuid::fresh();
    const std::optional<Project> before = findProject(*f.store, id);
    const std::vector<Project> all = f.store->projects();
    const int generation = f.store->scanGeneration();

    f.learning->setLearning(on, id);

    QCOMPARE(f.store->scanGeneration(), generation + 1);
    QTRY_COMPARE(f.store->scanningProject(), std::nullopt);
    QCOMPARE(f.reads, scans ? 1 : 0);
    if (!before) {
        QCOMPARE(f.store->projects(), all);
        return;
    }
    Project expected = *before;
    Continuity continuity = expected.continuity.value_or(Continuity{});
    continuity.learning = on;
    if (scans) {
        QCOMPARE(pendingValues(f.project(id)), QStringList{"https://example.org/plan"});
        continuity.suggestions = f.project(id).continuity->suggestions;
    }
    expected.continuity = continuity;
    QCOMPARE(f.project(id), expected);
}

void TestLearning::tick_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("scans");

    QTest::newRow("selected, learning and active") << "" << true;
    QTest::newRow("learning is off") << "learning off" << false;
    QTest::newRow("another project is active") << "other active" << false;
    QTest::newRow("nothing is active") << "none active" << false;
    QTest::newRow("nothing selected") << "no selection" << false;
    QTest::newRow("selected project has no continuity") << "bare selected" << false;
}

void TestLearning::tick()
{
    QFETCH(QString, situation);
    QFETCH(bool, scans);
    ScanFixture f;
    QCOMPARE(f.learning->ticker().interval(), 120000);
    QVERIFY(f.learning->ticker().isActive());
    if (situation == QLatin1String("learning off"))
        f.store->editSession(f.launch, [](Continuity &continuity) { continuity.learning = false; });
    else if (situation == QLatin1String("other active"))
        f.makeActive(f.garden);
    else if (situation == QLatin1String("none active"))
        f.makeActive(std::nullopt);
    else if (situation == QLatin1String("no selection"))
        f.store->setSelectedProjectID(std::nullopt);
    else if (situation == QLatin1String("bare selected"))
        f.store->setSelectedProjectID(f.garden);

    f.learning->tick();

    QTRY_COMPARE(f.store->scanningProject(), std::nullopt);
    QCOMPARE(f.reads, scans ? 1 : 0);
    QCOMPARE(f.store->scanFeedback().contains(f.launch), scans);
}

// ---------------------------------------------------------------- accept or dismiss

void TestLearning::accept_data()
{
    QTest::addColumn<Suggestion>("suggestion");
    QTest::addColumn<bool>("adds");

    QTest::newRow("new tab") << tab(QStringLiteral("https://example.org/new"), QStringLiteral("New page")) << true;
    QTest::newRow("tab already saved") << tab(QStringLiteral("https://example.org/saved")) << false;
    QTest::newRow("new folder") << folder(QStringLiteral("/w/notes"), QStringLiteral("notes")) << true;
    QTest::newRow("folder already saved, written untidily") << folder(QStringLiteral("/w/app")) << false;
}

void TestLearning::accept()
{
    QFETCH(Suggestion, suggestion);
    QFETCH(bool, adds);
    ScanFixture f;
    f.store->updateProject(f.launch, [&](Project &project) {
        project.folders = projectWith(QString(), {QStringLiteral("/w//app/")}).folders;
        project.links = projectWith(QString(), {}, {QStringLiteral("https://example.org/saved")}).links;
        Suggestion pending = suggestion;
        pending.title = QStringLiteral("Title when suggested"); // matched by kind and value only
        pending.reason = QStringLiteral("Matches the project name");
        project.continuity->suggestions = {tab(QStringLiteral("https://example.org/keep")), pending, pending};
    });
    const Project before = f.project(f.launch);
    QSignalSpy changes(f.store.get(), &AppStore::projectsChanged);

    f.learning->review(suggestion, f.launch, ShelfLearning::Decision::accept);

    QCOMPARE(changes.count(), 1);
    const Project after = f.project(f.launch);
    QCOMPARE(pendingValues(after), QStringList{"https://example.org/keep"});
    QCOMPARE(after.continuity->dismissed, before.continuity->dismissed);
    Project expected = before;
    expected.continuity = after.continuity;
    if (adds && suggestion.kind == Suggestion::Kind::tab) {
        QCOMPARE(after.links.size(), before.links.size() + 1);
        LinkItem link = after.links.back();
        QVERIFY(!link.id.isNull());
        QCOMPARE(link.title, suggestion.title);
        QCOMPARE(link.url, suggestion.value);
        QCOMPARE(link.browser, std::optional<QString>(QStringLiteral("Google Chrome")));
        QCOMPARE(link.symbol, QStringLiteral("safari.fill"));
        QCOMPARE(link.openOnResume, std::optional(true));
        expected.links.push_back(link);
    } else if (adds) {
        QCOMPARE(after.folders.size(), before.folders.size() + 1);
        const FolderItem added = after.folders.back();
        QVERIFY(!added.id.isNull());
        QCOMPARE(added.name, suggestion.title);
        QCOMPARE(added.path, suggestion.value);
        QCOMPARE(added.symbol, QStringLiteral("folder.fill"));
        expected.folders.push_back(added);
    }
    QCOMPARE(after, expected);
}

void TestLearning::dismiss()
{
    ScanFixture f;
    const Suggestion page = tab(QStringLiteral("https://example.org/saved"));
    f.store->updateProject(f.launch, [&](Project &project) {
        project.links = projectWith(QString(), {}, {page.value}).links;
        project.continuity->suggestions = {page, tab(QStringLiteral("https://example.org/keep"))};
    });
    const Project before = f.project(f.launch);
    QSignalSpy changes(f.store.get(), &AppStore::projectsChanged);

    f.learning->review(page, f.launch, ShelfLearning::Decision::dismiss);

    QCOMPARE(changes.count(), 1);
    Project expected = before;
    expected.continuity->suggestions = {tab(QStringLiteral("https://example.org/keep"))};
    expected.continuity->dismissed = {page.id()};
    QCOMPARE(f.project(f.launch), expected);

    // Dismissed for good: a scan showing it again does not bring it back.
    f.answer.first = {tab(page.value, QStringLiteral("Launch"))};
    f.store->updateProject(f.launch, [](Project &project) { project.links.clear(); });
    QCoro::waitFor(f.learning->scanShelf(f.launch));
    QCOMPARE(pendingValues(f.project(f.launch)), QStringList{"https://example.org/keep"});
}

void TestLearning::decisionOnWhatIsNotPendingChangesNothing_data()
{
    QTest::addColumn<ShelfLearning::Decision>("decision");
    QTest::addColumn<QString>("situation");

    for (const auto &[name, decision] : {std::pair{"accept", ShelfLearning::Decision::accept},
                                        std::pair{"dismiss", ShelfLearning::Decision::dismiss}}) {
        QTest::addRow("%s, no longer pending", name) << decision << "gone";
        QTest::addRow("%s, same value as another kind", name) << decision << "other kind";
        QTest::addRow("%s, project without continuity", name) << decision << "bare";
        QTest::addRow("%s, unknown project", name) << decision << "unknown";
    }
}

void TestLearning::decisionOnWhatIsNotPendingChangesNothing()
{
    QFETCH(ShelfLearning::Decision, decision);
    QFETCH(QString, situation);
    ScanFixture f;
    const Suggestion pendingTab = tab(QStringLiteral("https://example.org/pending"));
    f.store->updateProject(f.launch, [&](Project &project) { project.continuity->suggestions = {pendingTab}; });
    Suggestion asked = tab(QStringLiteral("https://example.org/accepted-elsewhere"));
    QUuid project = f.launch;
    if (situation == QLatin1String("other kind"))
        asked = folder(pendingTab.value);
    else if (situation == QLatin1String("bare"))
        asked = pendingTab, project = f.garden;
    else if (situation == QLatin1String("unknown"))
        asked = pendingTab, project = Uuid::fresh();
    const std::vector<Project> before = f.store->projects();
    QSignalSpy changes(f.store.get(), &AppStore::projectsChanged);

    f.learning->review(asked, project, decision);

    QCOMPARE(changes.count(), 0);
    QCOMPARE(f.store->projects(), before);
}

QTEST_GUILESS_MAIN(TestLearning)
#include "tst_learning.moc"
