// The resume brief and the learning card of the project overview, driven through their widgets
// over a store on a library file in a temporary folder.
#include "continuity/Checkpoints.h"
#include "learning/ShelfLearning.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "store/StoreHarness.h"
#include "support/IsolatedHome.h"
#include "ui/overview/AutoShelfView.h"
#include "ui/overview/OverviewBlocks.h"
#include "ui/overview/OverviewView.h"
#include "ui/overview/ResumeBriefView.h"
#include "ui/widgets/ToggleSwitch.h"

#include <QCoroCore>
#include <QCoroSignal>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Timeout in milliseconds for every QTRY wait on a comparison or a scan. Comparisons run through
// background captures, so a short default timeout could fail on a slow machine.
constexpr int waitLimit = 15000;

// Builds a link whose title and URL are both the given string. Tests can then tell links apart by
// URL alone.
LinkItem link(const QString &url)
{
    LinkItem item;
    item.title = url;
    item.url = url;
    item.symbol = QStringLiteral("safari.fill");
    return item;
}

Suggestion suggestion(int n, Suggestion::Kind kind = Suggestion::Kind::tab)
{
    Suggestion item;
    item.kind = kind;
    item.value = kind == Suggestion::Kind::tab ? QStringLiteral("https://example.com/%1").arg(n)
                                               : QStringLiteral("/srv/suggested/%1").arg(n);
    item.title = QStringLiteral("Suggestion %1").arg(n);
    item.reason = QStringLiteral("Seen %1 times").arg(n + 1);
    return item;
}

// Lets a held checkpoint capture finish.
class Gate : public QObject {
    Q_OBJECT
signals:
    // Emitting this releases the one heldCapture that waits on this gate.
    void opened();
};

// A capture that suspends until its gate emits opened. The project is taken by value into the
// coroutine frame, so the result reflects the shelf as it was when the capture started, not when
// the gate opened.
QCoro::Task<Checkpoint> heldCapture(Project project, QPointer<Gate> gate)
{
    co_await qCoro(gate.data(), &Gate::opened);
    co_return Checkpoints::capture(project);
}

// Per-test state, made in init and dropped in cleanup. Members are destroyed in reverse order, so
// the view goes before the store it points at, and the isolated home outlives the harness and the
// store.
struct Fixture {
    IsolatedHome home;
    StoreHarness harness;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<OverviewView> view;
    // Owned by the store through its parent argument, so the fixture never deletes it.
    ShelfLearning *learning = nullptr; // a child of the store
    // Counts calls to the front-window reader handed to ShelfLearning. Scan tests use it to tell
    // whether a scan really ran.
    int reads = 0;

    // Writes a library that selects the first project, opens a store on it and builds the
    // overview. Returns false if the write fails or the store reports the library unavailable, so
    // the caller's QVERIFY fails early. The list must not be empty because front() is read.
    bool start(std::vector<Project> projects)
    {
        PersistedState state;
        state.selectedProjectID = projects.front().id;
        state.projects = std::move(projects);
        if (!harness.writeLibrary(state))
            return false;
        store = harness.open();
        if (store->libraryUnavailable())
            return false;
        view = std::make_unique<OverviewView>(store.get(), new SessionController(store.get(), nullptr));
        return true;
    }
    // Attaches learning to the view. The reader returns an empty result at once and only counts
    // the call. Until this runs, the suggestion slot stays hidden.
    void learn()
    {
        learning = new ShelfLearning(
            store.get(),
            [this]() -> QCoro::Task<CaptureContext::Result> {
                ++reads;
                co_return CaptureContext::Result{{}, {}};
            },
            store.get());
        view->setLearning(learning);
    }

    ResumeBriefView &brief() const { return *view->resumeBrief(); }
    AutoShelfView &shelf() const { return *view->autoShelf(); }
    Project selected() const { return *store->selectedProject(); }
    // Visibility is measured against the view rather than the screen. Tests that never show the
    // view can still check which labels the card would display.
    bool shows(const QWidget *widget) const { return widget->isVisibleTo(view.get()); }
    // Edits the selected project through the store. The cards react as they would to any store
    // update.
    void change(const std::function<void(Project &)> &edit) const { store->updateProject(selected().id, edit); }
};

// A project whose checkpoint was taken of its current shelf.
Project paused(const QString &name, std::vector<LinkItem> links = {})
{
    // The checkpoint is captured from the project's own links, so an unchanged shelf compares as a
    // match. The fixed date is what the "2023" date-label check relies on.
    Project project = makeProject(name);
    project.links = std::move(links);
    // Blocks until the background capture finishes, so the project returned already carries a
    // complete checkpoint.
    Checkpoint checkpoint = QCoro::waitFor(Checkpoints::captureInBackground(project));
    checkpoint.date = 700000000;
    checkpoint.focus = QStringLiteral("Finish the parser");
    checkpoint.lastAction = QStringLiteral("Opened the grammar notes");
    Continuity continuity;
    continuity.checkpoint = checkpoint;
    project.continuity = continuity;
    return project;
}

// Alternates kinds by index: even indexes are tabs and odd ones are folders. So withSuggestions(2)
// gives a tab, then a folder. A count of 0 still sets an empty Continuity.
Project withSuggestions(int count)
{
    Project project = makeProject(QStringLiteral("Learning"));
    Continuity continuity;
    for (int i = 0; i < count; ++i)
        continuity.suggestions.push_back(suggestion(i, i % 2 ? Suggestion::Kind::folder : Suggestion::Kind::tab));
    project.continuity = continuity;
    return project;
}

// What the comparison should list for the project as it is now.
QStringList expectedChanges(const Project &project)
{
    // Computes the expected lines with the same capture and comparison the card uses, so tests do
    // not hard-code change wording. The project must carry a continuity with a checkpoint, because
    // both are dereferenced.
    return Checkpoints::changes(Checkpoints::capture(project), *project.continuity->checkpoint);
}

// Titles of the rows currently built, in display order. Collapsed and expanded lists can be
// compared directly against suggestion titles.
QStringList titlesOf(const AutoShelfView &shelf)
{
    QStringList titles;
    for (QWidget *row : shelf.rows())
        titles.append(AutoShelfView::rowTitle(row)->text());
    return titles;
}

} // namespace

// Registers the std::function type so it can serve as a QTest data column holding each edit.
Q_DECLARE_METATYPE(std::function<void(Fixture &)>)

class OverviewCardsTest : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a fresh home, library, store and view.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void neverPausedShowsOnlyThePauseHint();
    void unchangedShelfMatchesTheCheckpoint();
    void changedLinkIsListed();
    void comparisonRestartsOn_data();
    void comparisonRestartsOn();
    void newerComparisonSupersedesOlder_data();
    void newerComparisonSupersedesOlder();
    void putAsideComparesOnlyWhenShown();

    void suggestionList_data();
    void suggestionList();
    void addAndDismissChangeTheLibrary();
    void scanButtonEnabling_data();
    void scanButtonEnabling();
    void scanNowReadsTheFrontWindows();
    void switchSetsLearning();

private:
    std::unique_ptr<Fixture> f;
};

// With no checkpoint, the brief shows only the hint. Session feedback is set deliberately, to
// prove it stays hidden without a checkpoint, and no comparison ever starts.
void OverviewCardsTest::neverPausedShowsOnlyThePauseHint()
{
    Project project = makeProject(QStringLiteral("Fresh"));
    project.links = {link(QStringLiteral("https://example.com/a"))};
    QVERIFY(f->start({project}));
    f->store->setSessionFeedback({{project.id, QStringLiteral("Resumed 1 item")}});

    ResumeBriefView &brief = f->brief();
    QCOMPARE(brief.titleLabel()->text(), QStringLiteral("Resume Brief"));
    QVERIFY(f->shows(brief.pauseHint()));
    QCOMPARE(brief.pauseHint()->text(),
             QStringLiteral("Pause this project to save your focus note, last action, and a baseline for changes."));
    for (const QWidget *hidden :
         std::initializer_list<const QWidget *>{brief.dateLabel(), brief.focusLabel(), brief.lastActionLabel(),
                                                brief.progress(), brief.matchLabel(), brief.feedbackLabel()})
        QVERIFY(!f->shows(hidden));
    QCOMPARE(brief.comparisonsStarted(), 0);
    QVERIFY(!brief.isLoading());
}

void OverviewCardsTest::unchangedShelfMatchesTheCheckpoint()
{
    // Building the view starts one comparison at once, before anything is shown. The count is
    // therefore 1 even before the wait.
    const Project project = paused(QStringLiteral("Kept"), {link(QStringLiteral("https://example.com/a"))});
    QVERIFY(f->start({project}));
    f->store->setSessionFeedback({{project.id, QStringLiteral("Paused at noon")}});
    ResumeBriefView &brief = f->brief();

    QCOMPARE(brief.comparisonsStarted(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!brief.isLoading(), waitLimit);
    QVERIFY(f->shows(brief.matchLabel()));
    QCOMPARE(brief.matchLabel()->text(),
             QStringLiteral("Saved tabs, folders, pinned documents and Git references match your checkpoint."));
    QVERIFY(brief.changeLines().isEmpty());
    QVERIFY(!f->shows(brief.progress()));
    QVERIFY(!f->shows(brief.pauseHint()));
    QCOMPARE(brief.focusLabel()->text(), QStringLiteral("Finish the parser"));
    QCOMPARE(brief.lastActionLabel()->text(), QStringLiteral("Opened the grammar notes"));
    QVERIFY(f->shows(brief.lastActionLabel()));
    QVERIFY(f->shows(brief.dateLabel()));
    // Only the year is checked, so the test does not depend on the local time zone or date format.
    QVERIFY(brief.dateLabel()->text().contains(QStringLiteral("2023")));
    QVERIFY(f->shows(brief.feedbackLabel()));
    QCOMPARE(brief.feedbackLabel()->text(), QStringLiteral("Paused at noon"));
    // The feedback label must let the user select and copy its text.
    QVERIFY(brief.feedbackLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// Adding a link to a matching shelf must start a second comparison synchronously. Once it
// finishes, that comparison must list exactly one change and hide the match label.
void OverviewCardsTest::changedLinkIsListed()
{
    const QString added = QStringLiteral("https://example.com/added");
    QVERIFY(f->start({paused(QStringLiteral("Moved"), {link(QStringLiteral("https://example.com/a"))})}));
    ResumeBriefView &brief = f->brief();
    QTRY_VERIFY_WITH_TIMEOUT(!brief.isLoading(), waitLimit);

    f->change([&](Project &project) { project.links.push_back(link(added)); });
    QCOMPARE(brief.comparisonsStarted(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!brief.isLoading(), waitLimit);
    QCOMPARE(brief.changeLines(), expectedChanges(f->selected()));
    QCOMPARE(brief.changeLines().size(), 1);
    QVERIFY(!f->shows(brief.matchLabel()));
    QVERIFY(!f->shows(brief.progress()));
}

void OverviewCardsTest::comparisonRestartsOn_data()
{
    QTest::addColumn<std::function<void(Fixture &)>>("edit");
    QTest::addColumn<bool>("restarts");
    const auto edit = [](std::function<void(Project &)> change) {
        return std::function<void(Fixture &)>([change](Fixture &fixture) { fixture.change(change); });
    };
    QTest::newRow("link") << edit([](Project &p) { p.links.front().url = QStringLiteral("https://example.com/b"); })
                          << true;
    QTest::newRow("folder") << edit([](Project &p) { p.folders.push_back(FolderItem{}); }) << true;
    QTest::newRow("document") << edit([](Project &p) { p.documents.push_back(DocumentItem{}); }) << true;
    QTest::newRow("paused again") << edit([](Project &p) { p.continuity->checkpoint->date += 60; }) << true;
    QTest::newRow("active") << edit([](Project &p) { p.continuity->active = true; }) << true;
    QTest::newRow("last action") << edit([](Project &p) { p.continuity->lastAction = QStringLiteral("Ran tests"); })
                                 << true;
    // Not a project edit: starting a resume restarts the comparison as well.
    QTest::newRow("resume starts") << std::function<void(Fixture &)>([](Fixture &fixture) {
        fixture.store->setIsRestoring(true);
    }) << true;
    QTest::newRow("name") << edit([](Project &p) { p.name = QStringLiteral("Renamed"); }) << false;
    QTest::newRow("focus note") << edit([](Project &p) { p.focusNote = QStringLiteral("typing"); }) << false;
}

void OverviewCardsTest::comparisonRestartsOn()
{
    QFETCH(std::function<void(Fixture &)>, edit);
    QFETCH(bool, restarts);
    QVERIFY(f->start({paused(QStringLiteral("Keyed"), {link(QStringLiteral("https://example.com/a"))})}));
    ResumeBriefView &brief = f->brief();
    QTRY_VERIFY_WITH_TIMEOUT(!brief.isLoading(), waitLimit);

    edit(*f);
    // The count is read right after the edit, so a restart must begin synchronously inside the
    // store update.
    QCOMPARE(brief.comparisonsStarted(), restarts ? 2 : 1);
    QTRY_VERIFY_WITH_TIMEOUT(!brief.isLoading(), waitLimit);
}

void OverviewCardsTest::newerComparisonSupersedesOlder_data()
{
    QTest::addColumn<bool>("newestFirst");
    QTest::newRow("newest answers first") << true;
    QTest::newRow("oldest answers first") << false;
}

// Two captures are held open and released in either order. Only the newer one may finish the
// loading and set the lines, whichever answers first.
void OverviewCardsTest::newerComparisonSupersedesOlder()
{
    QFETCH(bool, newestFirst);
    QVERIFY(f->start({paused(QStringLiteral("Racing"))}));
    ResumeBriefView &brief = f->brief();
    QTRY_VERIFY_WITH_TIMEOUT(!brief.isLoading(), waitLimit);

    Gate older;
    Gate newer;
    QList<Gate *> gates{&older, &newer};
    // Each capture started after this takes the next gate. The first edit gets older and the
    // second gets newer; a third capture would find the list empty.
    brief.setCapture([&gates](Project project) { return heldCapture(std::move(project), gates.takeFirst()); });
    int finished = 0;
    // Counts finished comparisons. A stale result that is dropped must not emit this signal.
    connect(&brief, &ResumeBriefView::comparisonFinished, &brief, [&finished] { ++finished; });

    // Two tabs, then one: the two runs list different lines.
    f->change([](Project &project) {
        project.links = {link(QStringLiteral("https://example.com/older")),
                         link(QStringLiteral("https://example.com/b"))};
    });
    const QStringList olderLines = expectedChanges(f->selected());
    f->change([](Project &project) { project.links = {link(QStringLiteral("https://example.com/newer"))}; });
    const QStringList newerLines = expectedChanges(f->selected());
    QVERIFY(!newerLines.isEmpty());
    QVERIFY(olderLines != newerLines);
    // An empty list proves that both edits started a capture.
    QVERIFY(gates.isEmpty());
    // Held captures: the card shows only the progress indicator meanwhile.
    QVERIFY(brief.isLoading());
    QVERIFY(f->shows(brief.progress()));
    QVERIFY(!f->shows(brief.matchLabel()));
    QVERIFY(brief.changeLines().isEmpty());

    // When the newest answers first, loading ends on it, and the older answer released afterwards
    // must be ignored.
    if (newestFirst) {
        emit newer.opened();
        QTRY_VERIFY_WITH_TIMEOUT(!brief.isLoading(), waitLimit);
        emit older.opened();
    } else {
        emit older.opened();
        QTest::qWait(50); // the older result alone must not end the loading
        QVERIFY(brief.isLoading());
        QVERIFY(brief.changeLines().isEmpty());
        emit newer.opened();
        QTRY_VERIFY_WITH_TIMEOUT(!brief.isLoading(), waitLimit);
    }
    // Gives any late result time to land. Then exactly one comparison must have finished, and it
    // must show the newer lines.
    QTest::qWait(50); // the later result must not replace the newer one
    QCOMPARE(finished, 1);
    QCOMPARE(brief.changeLines(), newerLines);
}

// Hiding the view after a show puts the card aside. Edits made meanwhile start no comparison until
// the view is shown again, which starts exactly one.
void OverviewCardsTest::putAsideComparesOnlyWhenShown()
{
    QVERIFY(f->start({paused(QStringLiteral("Aside"))}));
    ResumeBriefView &brief = f->brief();
    QTRY_VERIFY_WITH_TIMEOUT(!brief.isLoading(), waitLimit);
    f->view->show();
    f->view->hide();

    f->change([](Project &project) { project.links = {link(QStringLiteral("https://example.com/later"))}; });
    QCOMPARE(brief.comparisonsStarted(), 1);
    f->view->show();
    QCOMPARE(brief.comparisonsStarted(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!brief.isLoading(), waitLimit);
    QCOMPARE(brief.changeLines().size(), 1);
}

void OverviewCardsTest::suggestionList_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("collapsedRows");
    // Rows collapse to three. The toggle appears only when there are more than three: for four it
    // reads "Show all 4 suggestions", and for three or fewer there is no toggle.
    QTest::addColumn<QString>("showAllText"); // empty: no toggle
    QTest::newRow("five") << 5 << 3 << QStringLiteral("Show all 5 suggestions");
    QTest::newRow("four") << 4 << 3 << QStringLiteral("Show all 4 suggestions");
    QTest::newRow("three") << 3 << 3 << QString();
    QTest::newRow("one") << 1 << 1 << QString();
}

void OverviewCardsTest::suggestionList()
{
    QFETCH(int, count);
    QFETCH(int, collapsedRows);
    QFETCH(QString, showAllText);
    const Project project = withSuggestions(count);
    QVERIFY(f->start({project}));
    // The suggestion slot stays hidden until learning is attached to the view.
    QVERIFY(f->view->suggestionSlot()->isHidden());
    f->learn();
    QVERIFY(f->shows(f->view->suggestionSlot()));
    AutoShelfView &shelf = f->shelf();
    QCOMPARE(shelf.titleLabel()->text(), QStringLiteral("Auto-Shelf"));
    QCOMPARE(shelf.captionLabel()->text(),
             QStringLiteral("Reviews the front file manager folder, the front terminal’s folder and the tabs of the "
                            "front browser window on this computer. You choose what to add."));

    QStringList all;
    for (const Suggestion &item : project.continuity->suggestions)
        all.append(item.title);
    QCOMPARE(titlesOf(shelf), all.mid(0, collapsedRows));
    for (int i = 0; i < collapsedRows; ++i) {
        QWidget *row = shelf.rows()[i];
        const Suggestion &item = project.continuity->suggestions[size_t(i)];
        QCOMPARE(AutoShelfView::rowReason(row)->text(), item.reason);
        QCOMPARE(row->toolTip(), item.value);
        // The glyph follows the suggestion's kind: "safari" for tabs and "folder" for folders.
        QCOMPARE(row->findChild<SymbolGlyph *>()->symbol(),
                 item.kind == Suggestion::Kind::tab ? QStringLiteral("safari") : QStringLiteral("folder"));
        // A long title ends in "…" instead of widening the card.
        QCOMPARE(AutoShelfView::rowTitle(row)->minimumSizeHint().width(), 0);
        QVERIFY(f->shows(AutoShelfView::rowAdd(row)));
        QVERIFY(f->shows(AutoShelfView::rowDismiss(row)));
    }
    if (showAllText.isEmpty()) {
        QVERIFY(!f->shows(shelf.showAllButton()));
        return;
    }
    QVERIFY(f->shows(shelf.showAllButton()));
    QCOMPARE(shelf.showAllButton()->text(), showAllText);
    // Expanding lists all titles and relabels the button "Show fewer". Clicking again restores the
    // collapsed rows and the original label.
    shelf.showAllButton()->click();
    QCOMPARE(titlesOf(shelf), all);
    QCOMPARE(shelf.showAllButton()->text(), QStringLiteral("Show fewer"));
    shelf.showAllButton()->click();
    QCOMPARE(titlesOf(shelf), all.mid(0, collapsedRows));
    QCOMPARE(shelf.showAllButton()->text(), showAllText);
}

// Adding the tab appends a link with the suggestion's value and drops its row. Dismissing the
// folder adds nothing to the shelf, removes the suggestion and records its id as dismissed.
void OverviewCardsTest::addAndDismissChangeTheLibrary()
{
    const Project project = withSuggestions(2); // a tab, then a folder
    QVERIFY(f->start({project}));
    f->learn();
    AutoShelfView &shelf = f->shelf();
    const Suggestion tab = project.continuity->suggestions[0];
    const Suggestion folder = project.continuity->suggestions[1];

    AutoShelfView::rowAdd(shelf.rows()[0])->click();
    QCOMPARE(f->selected().links.size(), size_t(1));
    QCOMPARE(f->selected().links.front().url, tab.value);
    QCOMPARE(titlesOf(shelf), QStringList{folder.title});

    AutoShelfView::rowDismiss(shelf.rows()[0])->click();
    QVERIFY(f->selected().folders.empty());
    QVERIFY(f->selected().continuity->suggestions.empty());
    QVERIFY(f->selected().continuity->dismissed.count(folder.id()));
    QVERIFY(shelf.rows().isEmpty());
}

void OverviewCardsTest::scanButtonEnabling_data()
{
    QTest::addColumn<bool>("restoring");
    QTest::addColumn<bool>("otherActive");
    QTest::addColumn<bool>("thisActive");
    QTest::addColumn<bool>("scanning");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("idle") << false << false << false << false << true;
    QTest::newRow("this project active") << false << false << true << false << true;
    QTest::newRow("resume running") << true << false << false << false << false;
    QTest::newRow("another project active") << false << true << false << false << false;
    QTest::newRow("scan running") << false << false << false << true << false;
}

void OverviewCardsTest::scanButtonEnabling()
{
    QFETCH(bool, restoring);
    QFETCH(bool, otherActive);
    QFETCH(bool, thisActive);
    QFETCH(bool, scanning);
    QFETCH(bool, enabled);
    Project mine = withSuggestions(0);
    Project other = makeProject(QStringLiteral("Other"));
    QVERIFY(f->start({mine, other}));
    f->learn();
    QPushButton *scan = f->shelf().scanButton();
    QCOMPARE(scan->text(), QStringLiteral("Scan Now"));
    QVERIFY(scan->isEnabled());

    // Creates a Continuity if the project has none, then marks the project active.
    const auto activate = [this](QUuid id) {
        f->store->updateProject(id, [](Project &project) {
            project.continuity = project.continuity.value_or(Continuity());
            project.continuity->active = true;
        });
    };
    if (otherActive)
        activate(other.id);
    if (thisActive)
        activate(mine.id);
    if (restoring)
        f->store->setIsRestoring(true);
    if (scanning)
        f->store->setScanningProject(mine.id);
    QCOMPARE(scan->isEnabled(), enabled);
    // The scan indicator is visible exactly when a scan is running for this project.
    QCOMPARE(f->shows(f->shelf().scanIndicator()), scanning);

    // A disabled QPushButton ignores click(), so the reader runs only in the enabled cases.
    scan->click();
    if (enabled) {
        QTRY_COMPARE(f->reads, 1);
    } else {
        // Leaves time for any asynchronous read to show up in the reads count before checking it
        // is zero.
        QTest::qWait(20); // time for a read that must not come
        QCOMPARE(f->reads, 0);
    }
}

// Scanning with an empty reader result clears the scanning project when done. With nothing
// pending, the card shows the store's scan feedback followed by " · No pending suggestions".
void OverviewCardsTest::scanNowReadsTheFrontWindows()
{
    const Project project = withSuggestions(0);
    QVERIFY(f->start({project}));
    f->learn();
    AutoShelfView &shelf = f->shelf();
    QVERIFY(!f->shows(shelf.feedbackLabel()));

    shelf.scanButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f->store->scanningProject(), waitLimit);
    QCOMPARE(f->reads, 1);
    QVERIFY(f->shows(shelf.feedbackLabel()));
    const QString text = shelf.feedbackLabel()->text();
    QVERIFY2(text.startsWith(QStringLiteral("Scanned at ")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral(" · No pending suggestions")), qPrintable(text));
    QCOMPARE(text, f->store->scanFeedback().at(project.id) + QStringLiteral(" · No pending suggestions"));
    QVERIFY(shelf.scanButton()->isEnabled());

    // With pending suggestions the line is the feedback alone.
    f->change([](Project &changed) { changed.continuity->suggestions = {suggestion(1)}; });
    QCOMPARE(shelf.feedbackLabel()->text(), f->store->scanFeedback().at(project.id));
}

// The first click creates the project's Continuity with learning on, and the second turns it off.
// An edit made through the store moves the switch as well.
void OverviewCardsTest::switchSetsLearning()
{
    QVERIFY(f->start({makeProject(QStringLiteral("Switch"))}));
    f->learn();
    ToggleSwitch *toggle = f->shelf().learningSwitch();
    QVERIFY(!toggle->isChecked());

    toggle->click();
    QVERIFY(f->selected().continuity);
    QVERIFY(f->selected().continuity->learning);
    QVERIFY(toggle->isChecked());
    toggle->click();
    QVERIFY(!f->selected().continuity->learning);
    QVERIFY(!toggle->isChecked());

    // Changed elsewhere, the switch follows.
    f->change([](Project &project) { project.continuity->learning = true; });
    QVERIFY(toggle->isChecked());
}

// Expands to a main() that creates the application object and runs every private slot as a test.
QTEST_MAIN(OverviewCardsTest)
#include "tst_overviewcards.moc"
