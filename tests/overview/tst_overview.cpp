// The project overview, driven through its real widgets over a store on a library file in a
// temporary folder, with a session controller that has no window driver (items open through the
// fake desktop, which records them).
#include "jobs/ManagedJobs.h"
#include "session/RestorePlan.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "store/StoreHarness.h"
#include "support/ChildReaper.h"
#include "support/IsolatedHome.h"
#include "ui/collections/CardGrid.h"
#include "ui/overview/CommandDeck.h"
#include "ui/overview/ContextTrail.h"
#include "ui/overview/MetricCard.h"
#include "ui/overview/OverviewBlocks.h"
#include "ui/overview/OverviewView.h"
#include "ui/overview/RestoreDetails.h"
#include "ui/overview/ResumeCard.h"
#include "ui/repair/RepairShelfView.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SectionTitle.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <csignal>
#include <memory>
#include <sys/wait.h>

namespace {

// Upper bound in milliseconds for every wait in this file: the store settling in idle() and the
// reaping of child processes in cleanup().
constexpr int waitLimit = 15000;

// Builds a folder item from its three visible fields; the default symbol is the plain folder one,
// and contextRowLooks passes another to check that a row shows the item's own symbol.
FolderItem folder(const QString &name, const QString &path, const QString &symbol = QStringLiteral("folder.fill"))
{
    FolderItem item;
    item.name = name;
    item.path = path;
    item.symbol = symbol;
    return item;
}

// Builds a link item whose symbol is always "safari.fill", so link rows and the tabs counter can
// be checked against that one symbol.
LinkItem tab(const QString &title, const QString &url = QStringLiteral("https://example.com/"))
{
    LinkItem item;
    item.title = title;
    item.url = url;
    item.symbol = QStringLiteral("safari.fill");
    return item;
}

DocumentItem document(const QString &name, const QString &path)
{
    DocumentItem item;
    item.name = name;
    item.path = path;
    return item;
}

// Builds a command item that runs in the system temporary folder; the default command line is
// "make test" when a test does not care what it runs.
CommandItem command(const QString &title, const QString &line = QStringLiteral("make test"))
{
    CommandItem item;
    item.title = title;
    item.command = line;
    item.workingDirectory = QDir::tempPath();
    return item;
}

// Builds a clipboard clip holding only its text; the metrics test makes twelve of these to fill
// the Clipboard counter.
ClipboardClip clip(const QString &text)
{
    ClipboardClip item;
    item.text = text;
    return item;
}

// Collects the label texts in the order of the given list, so comparisons also check the order in
// which the view built its rows.
QStringList textsOf(const QList<QLabel *> &labels)
{
    QStringList texts;
    for (const QLabel *label : labels)
        texts.append(label->text());
    return texts;
}

// Reads the title of each row of a context trail, top to bottom, for comparison with the expected
// item names.
QStringList rowTitles(const ContextTrail &trail)
{
    QStringList titles;
    for (const ContextRowButton *row : trail.rows())
        titles.append(row->titleLabel()->text());
    return titles;
}

// Reads the title of each command row in the deck, in display order.
QStringList deckTitles(const CommandDeck &deck)
{
    QStringList titles;
    for (const CommandRowButton *row : deck.rows())
        titles.append(row->titleLabel()->text());
    return titles;
}

// A store on a library holding the given state, its session controller and the overview on top.
struct Fixture {
    // Members are built in declaration order and destroyed in reverse, so the view goes first,
    // then the store (taking the session with it as its child), then the library harness, and the
    // isolated home last.
    IsolatedHome home;
    StoreHarness harness;
    std::unique_ptr<AppStore> store;
    SessionController *session = nullptr; // a child of the store
    std::unique_ptr<OverviewView> view;

    // Creates the folder, and any missing parents, under "shelf" in the harness's temporary
    // folder, so restore plans see it as present on disk.
    QString makeFolder(const QString &name) const
    {
        const QString path = harness.dir.path() + QStringLiteral("/shelf/") + name;
        QDir().mkpath(path);
        return path;
    }
    // Writes a small text file under "shelf" so a document item points at something that exists.
    QString makeFile(const QString &name) const
    {
        const QString path = harness.dir.path() + QStringLiteral("/shelf/") + name;
        StoreHarness::write(path, QByteArray("text\n"));
        return path;
    }

    // Precondition: projects is non-empty, since front() is read before anything is checked. The
    // first project becomes the selected one. The state is written to the library file first, then
    // the store is opened on it; false means either step failed, and no view exists then.
    bool start(std::vector<Project> projects, std::optional<AppSettings> settings = std::nullopt)
    {
        PersistedState state;
        const QUuid selected = projects.front().id;
        state.projects = std::move(projects);
        state.selectedProjectID = selected;
        if (settings)
            state.settings = *settings;
        if (!harness.writeLibrary(state))
            return false;
        store = harness.open();
        if (store->libraryUnavailable())
            return false;
        // The session gets the store as its first argument and nullptr as its second, and the view
        // is built over both.
        session = new SessionController(store.get(), nullptr);
        view = std::make_unique<OverviewView>(store.get(), session);
        return true;
    }

    // Shortcuts into the view's resume card and its restore details, used by almost every test.
    ResumeCard &card() const { return *view->resumeCard(); }
    RestoreDetails &details() const { return *view->resumeCard()->restoreDetails(); }
    // Dereferenced without a check: a project is always selected after start().
    Project selected() const { return *store->selectedProject(); }
    // isVisibleTo asks whether the widget would show if the view itself were shown, so visibility
    // can be checked on a view that was never shown.
    bool shows(const QWidget *widget) const { return widget->isVisibleTo(view.get()); }
    // True once the store has left its restoring state, polling up to waitLimit; false on timeout,
    // which the callers turn into a failed test.
    bool idle() const
    {
        return QTest::qWaitFor([this] { return !store->isRestoring(); }, waitLimit);
    }
};

} // namespace

// Each test slot gets a fresh Fixture from init() and has it torn down in cleanup(), so no store,
// library or job leaks into the next test. Data-driven slots run once per row of their _data
// function.
class OverviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyProject();
    void slotsStartHiddenAndEmpty();
    void metrics();
    void metricCardSelectsSection_data();
    void metricCardSelectsSection();
    void contextRows_data();
    void contextRows();
    void contextRowLooks();
    void contextRowOpensItsItem_data();
    void contextRowOpensItsItem();
    void viewAllContextSelectsFolders();
    void commandDeck_data();
    void commandDeck();
    void commandRowRunsTheCommand();
    void emptyDeckAsksForACommand();
    void returnRow_data();
    void returnRow();
    void openButtonWaitsForTheSwitch();
    void focusFieldWritesEveryKeystroke();
    void unrelatedChangeKeepsTheCursor();
    void focusNoteChangedElsewhereIsShown();
    void switchingProjectShowsItsNote();
    void keystrokeLeavesThePlanAlone();
    void planRefreshesOn_data();
    void planRefreshesOn();
    void planDetails_data();
    void planDetails();
    void planDetailsExpand();
    void jobsInThePlan();
    void feedbackLine();
    void columnIsCentredAndCapped();
    void longTextsNeverWidenTheColumn();
    void hiddenViewCatchesUpWhenShown();
    void missingFolderRowsAreBuiltAsTheyScrollIntoView();

private:
    // Recreated for every test function and every data row; null before init().
    std::unique_ptr<Fixture> f;
};

// Runs once before any test, before any job can be started.
void OverviewTest::initTestCase()
{
    // Jobs started here are killed in cleanup; their shells must be reaped by this process.
    QVERIFY(ChildReaper::adopt());
}

// A new fixture per test; the harness's temporary folder must exist, or none of the library writes
// could work.
void OverviewTest::init()
{
    f = std::make_unique<Fixture>();
    QVERIFY(f->harness.dir.isValid());
}

// Runs after each test, including failed ones. If start() was never reached or failed early, there
// is no store and so no job to kill.
void OverviewTest::cleanup()
{
    if (f && f->store) {
        // The jobs are read from the store, so the kills must happen before the fixture is reset.
        // The negative pid sends SIGKILL to the whole process group, so a shell and the programs
        // it started die together.
        for (const auto &[key, job] : f->store->jobs().jobs())
            ::kill(-job.pid, SIGKILL);
    }
    // The store and view go first; the reaper then waits up to waitLimit for every killed child
    // and fails the test if any is left.
    f.reset();
    QVERIFY2(ChildReaper::reapAll(std::chrono::milliseconds(waitLimit)), "child processes could not be reaped");
}

// ---------------------------------------------------------------- the empty project

void OverviewTest::emptyProject()
{
    // A project with no items at all, checked slot by slot against the empty states of the
    // overview.
    QVERIFY(f->start({makeProject(QStringLiteral("Empty"))}));

    // All four counters read "0" when every list is empty.
    for (const MetricCard *metric : f->view->metricCards())
        QCOMPARE(metric->value(), QStringLiteral("0"));

    ContextTrail *trail = f->view->contextTrail();
    QVERIFY(trail->rows().isEmpty());
    QVERIFY(f->shows(trail->emptyLabel()));
    QCOMPARE(trail->emptyLabel()->text(),
             QStringLiteral("Add your first item to start building this project’s context."));
    QVERIFY(!f->shows(trail->viewAllButton()));
    // The empty label keeps a minimum height even with no rows, so the trail does not collapse to
    // a single line.
    QVERIFY(trail->emptyLabel()->minimumHeight() >= 120);

    CommandDeck *deck = f->view->commandDeck();
    QVERIFY(deck->rows().isEmpty());
    QVERIFY(f->shows(deck->emptyView()));
    QCOMPARE(deck->emptyLabel()->text(), QStringLiteral("No commands saved yet"));
    QCOMPARE(deck->addButton()->text(), QStringLiteral("Add Command"));
    // Likewise the deck's empty view keeps at least 130 pixels of height.
    QVERIFY(deck->emptyView()->minimumHeight() >= 130);

    QCOMPARE(f->card().titleLabel()->text(), QStringLiteral("Restore preview"));
    QCOMPARE(f->card().summaryLabel()->text(), QStringLiteral("Nothing is set to reopen."));
    // With nothing to reopen, the details group, the return row and the feedback line are all
    // hidden; only the title, summary and focus field remain.
    QVERIFY(!f->shows(&f->details()));
    QVERIFY(!f->shows(f->card().returnRow()));
    QVERIFY(!f->shows(f->card().feedbackLabel()));
    QCOMPARE(f->card().focusField()->text(), QString());
    QCOMPARE(f->card().focusField()->placeholderText(), QStringLiteral("What are you focused on?"));
    // The break button is not there yet: the heading keeps its place empty.
    QCOMPARE(f->card().headingActions()->count(), 0);
}

void OverviewTest::slotsStartHiddenAndEmpty()
{
    // A project with no items; only the slots of the view are checked here.
    QVERIFY(f->start({makeProject(QStringLiteral("Slots"))}));
    // The resume brief fills its slot at once; the suggestion card waits for learning.
    for (QWidget *slot : {f->view->briefSlot(), f->view->suggestionSlot(), f->view->repairSlot()}) {
        // Only the brief slot is expected to hold a widget: one layout item and not hidden. The
        // other two start hidden with zero items.
        const bool filled = slot == f->view->briefSlot();
        QCOMPARE(slot->isHidden(), !filled);
        auto *layout = qobject_cast<QVBoxLayout *>(slot->layout());
        QVERIFY(layout);
        QCOMPARE(layout->count(), filled ? 1 : 0);
        QCOMPARE(layout->contentsMargins(), QMargins());
    }
    QVERIFY(f->view->briefSlot()->isAncestorOf(reinterpret_cast<QWidget *>(f->view->resumeBrief())));
    // No shelf has been suggested yet for a fresh project, so the view holds none.
    QVERIFY(!f->view->autoShelf());
    // The repair section belongs inside the resume card.
    QVERIFY(f->card().isAncestorOf(f->view->repairSlot()));
    QVERIFY(!f->card().isAncestorOf(f->view->briefSlot()));
}

// ---------------------------------------------------------------- metrics

void OverviewTest::metrics()
{
    // Counts chosen to be distinct from one another: 2 folders, 3 links, 1 command, 12 clips, so a
    // swapped counter would show.
    Project project = makeProject(QStringLiteral("Counted"));
    project.folders = {folder("A", "/nowhere/a"), folder("B", "/nowhere/b")};
    project.links = {tab("One"), tab("Two"), tab("Three")};
    project.commands = {command("Build")};
    for (int i = 0; i < 12; ++i)
        project.clips.push_back(clip(QString::number(i)));
    QVERIFY(f->start({project}));

    const QList<MetricCard *> cards = f->view->metricCards();
    QCOMPARE(cards.size(), 4);
    QStringList titles, values, symbols;
    for (const MetricCard *card : cards) {
        titles << card->title();
        values << card->value();
        symbols << card->symbolView()->symbol();
    }
    // The order of titles, values, symbols and colours is the order of the cards on screen.
    QCOMPARE(titles, (QStringList{"Folders", "Browser tabs", "Commands", "Clipboard"}));
    QCOMPARE(values, (QStringList{"2", "3", "1", "12"}));
    QCOMPARE(symbols, (QStringList{"folder.fill", "safari.fill", "terminal.fill", "doc.on.clipboard.fill"}));
    QCOMPARE(cards[0]->color(), DesignSystem::SystemColor::blue);
    QCOMPARE(cards[1]->color(), DesignSystem::SystemColor::cyan);
    QCOMPARE(cards[2]->color(), DesignSystem::SystemColor::green);
    QCOMPARE(cards[3]->color(), DesignSystem::SystemColor::orange);

    // A change in the store shows at once.
    f->store->updateProject(project.id, [](Project &p) { p.folders.clear(); });
    // cards was read before the update, so this checks that the same card objects changed in place
    // rather than new cards being built.
    QCOMPARE(cards[0]->value(), QStringLiteral("0"));
}

void OverviewTest::metricCardSelectsSection_data()
{
    // Maps each counter position to the section its click selects.
    QTest::addColumn<int>("index");
    QTest::addColumn<ProjectSection>("section");
    QTest::newRow("Folders") << 0 << ProjectSection::folders;
    QTest::newRow("Browser tabs") << 1 << ProjectSection::tabs;
    QTest::newRow("Commands") << 2 << ProjectSection::commands;
    QTest::newRow("Clipboard") << 3 << ProjectSection::clipboard;
}

void OverviewTest::metricCardSelectsSection()
{
    QFETCH(int, index);
    QFETCH(ProjectSection, section);
    QVERIFY(f->start({makeProject(QStringLiteral("Sections"))}));
    // A fresh store starts on the overview section; the click must move it.
    QCOMPARE(f->store->selectedSection(), ProjectSection::overview);
    f->view->metricCards()[index]->click();
    QCOMPARE(f->store->selectedSection(), section);
}

// ---------------------------------------------------------------- context trail

void OverviewTest::contextRows_data()
{
    // Item counts per kind and the row titles the trail is expected to show.
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("documents");
    QTest::addColumn<QStringList>("expected");

    // The rows below show the trail's rules: at most five rows, folders first, then links, then
    // documents. Seven folders fill all five places, so no link appears.
    QTest::newRow("seven folders and three links: five folders")
        << 7 << 3 << 0 << QStringList{"Folder 1", "Folder 2", "Folder 3", "Folder 4", "Folder 5"};
    QTest::newRow("folders, then links, then documents")
        << 1 << 2 << 3 << QStringList{"Folder 1", "Link 1", "Link 2", "Document 1", "Document 2"};
    QTest::newRow("links only") << 0 << 2 << 0 << QStringList{"Link 1", "Link 2"};
    QTest::newRow("documents only") << 0 << 0 << 1 << QStringList{"Document 1"};
    QTest::newRow("exactly five") << 2 << 2 << 1
                                  << QStringList{"Folder 1", "Folder 2", "Link 1", "Link 2", "Document 1"};
}

// Builds a project with the row's item counts, numbered from 1, and compares the trail's rows with
// the expected titles.
void OverviewTest::contextRows()
{
    QFETCH(int, folders);
    QFETCH(int, links);
    QFETCH(int, documents);
    QFETCH(QStringList, expected);

    Project project = makeProject(QStringLiteral("Trail"));
    for (int i = 1; i <= folders; ++i)
        project.folders.push_back(folder(QStringLiteral("Folder %1").arg(i), QStringLiteral("/f/%1").arg(i)));
    for (int i = 1; i <= links; ++i)
        project.links.push_back(tab(QStringLiteral("Link %1").arg(i)));
    for (int i = 1; i <= documents; ++i)
        project.documents.push_back(document(QStringLiteral("Document %1").arg(i), QStringLiteral("/d/%1.pdf").arg(i)));
    QVERIFY(f->start({project}));

    ContextTrail *trail = f->view->contextTrail();
    QCOMPARE(rowTitles(*trail), expected);
    // Every row built is also visible, with the empty label hidden and the View all button shown.
    for (const ContextRowButton *row : trail->rows())
        QVERIFY(f->shows(row));
    QVERIFY(!f->shows(trail->emptyLabel()));
    QVERIFY(f->shows(trail->viewAllButton()));
    QCOMPARE(trail->viewAllButton()->text(), QStringLiteral("View all context"));
    QCOMPARE(trail->heading()->titleLabel()->text(), QStringLiteral("Context Trail"));
    QCOMPARE(trail->heading()->subtitleLabel()->text(), QStringLiteral("Saved folders, tabs, and documents"));
}

// One item of each kind, checking the symbol, colour, title and subtitle of each row.
void OverviewTest::contextRowLooks()
{
    Project project = makeProject(QStringLiteral("Looks"));
    project.folders = {folder("Source", "/work/source", "hammer.fill")};
    project.links = {tab("Tracker", "https://tracker.example/")};
    project.documents = {document("Brief", "/work/brief.pdf")};
    QVERIFY(f->start({project}));

    const QList<ContextRowButton *> rows = f->view->contextTrail()->rows();
    QCOMPARE(rows.size(), 3);
    using DesignSystem::SystemColor;
    const struct {
        QString symbol;
        SystemColor color;
        QString title;
        QString subtitle;
    } expected[] = {{"hammer.fill", SystemColor::blue, "Source", "/work/source"},
                    {"safari.fill", SystemColor::cyan, "Tracker", "https://tracker.example/"},
                    {"doc.fill", SystemColor::orange, "Brief", "/work/brief.pdf"}};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rows[i]->symbolView()->symbol(), expected[i].symbol);
        // The symbol view's colour is optional, so the expected value is wrapped to compare equal.
        QCOMPARE(rows[i]->symbolView()->systemColor(), std::optional(expected[i].color));
        QCOMPARE(rows[i]->titleLabel()->text(), expected[i].title);
        QCOMPARE(rows[i]->subtitleLabel()->text(), expected[i].subtitle);
    }
}

void OverviewTest::contextRowOpensItsItem_data()
{
    // Row index in the trail: with one item of each kind, 0 is the folder, 1 the link and 2 the
    // document.
    QTest::addColumn<int>("row");
    QTest::newRow("folder") << 0;
    QTest::newRow("link") << 1;
    QTest::newRow("document") << 2;
}

void OverviewTest::contextRowOpensItsItem()
{
    QFETCH(int, row);
    Project project = makeProject(QStringLiteral("Opens"));
    // The folder and the document are created on disk, unlike in the tests that only look at rows.
    project.folders = {folder("Source", f->makeFolder("source"))};
    project.links = {tab("Tracker", "https://tracker.example/")};
    project.documents = {document("Notes", f->makeFile("notes.txt"))};
    QVERIFY(f->start({project}));

    // The open goes through the store, so the test waits for the store to stop restoring before
    // reading what the fake desktop recorded.
    f->view->contextTrail()->rows()[row]->click();
    QVERIFY(f->idle());
    const FakeWorkspace &workspace = f->harness.workspace;
    switch (row) {
    case 0:
        QCOMPARE(workspace.openedFolders, QStringList{project.folders[0].path});
        break;
    case 1:
        QCOMPARE(workspace.openedURLs, QList<QUrl>{QUrl(QStringLiteral("https://tracker.example/"))});
        break;
    case 2:
        QCOMPARE(workspace.openedFiles, QStringList{project.documents[0].path});
        break;
    }
    // Exactly one open across all three lists: the click opened its own item and nothing else.
    QCOMPARE(workspace.openedFolders.size() + workspace.openedURLs.size() + workspace.openedFiles.size(), 1);
    // The open made the project the active one, as any single open does.
    QCOMPARE(f->store->activeID(), std::optional(project.id));
}

void OverviewTest::viewAllContextSelectsFolders()
{
    // The project holds only a link, yet View all still goes to the folders section.
    Project project = makeProject(QStringLiteral("All"));
    project.links = {tab("Tracker")};
    QVERIFY(f->start({project}));
    f->view->contextTrail()->viewAllButton()->click();
    QCOMPARE(f->store->selectedSection(), ProjectSection::folders);
}

// ---------------------------------------------------------------- command deck

void OverviewTest::commandDeck_data()
{
    // The deck shows at most three commands, in saved order; five commands still give three rows.
    QTest::addColumn<int>("commands");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("five: the first three") << 5 << QStringList{"Command 1", "Command 2", "Command 3"};
    QTest::newRow("three") << 3 << QStringList{"Command 1", "Command 2", "Command 3"};
    QTest::newRow("one") << 1 << QStringList{"Command 1"};
}

void OverviewTest::commandDeck()
{
    QFETCH(int, commands);
    QFETCH(QStringList, expected);
    Project project = makeProject(QStringLiteral("Deck"));
    for (int i = 1; i <= commands; ++i)
        project.commands.push_back(command(QStringLiteral("Command %1").arg(i), QStringLiteral("run %1").arg(i)));
    QVERIFY(f->start({project}));

    CommandDeck *deck = f->view->commandDeck();
    QCOMPARE(deckTitles(*deck), expected);
    QVERIFY(!f->shows(deck->emptyView()));
    QCOMPARE(deck->rows().first()->commandLabel()->text(), QStringLiteral("run 1"));
    // The command line is drawn in a fixed-pitch font, and the deck has a fixed width whatever it
    // holds.
    QVERIFY(QFontInfo(deck->rows().first()->commandLabel()->font()).fixedPitch());
    QCOMPARE(deck->width(), CommandDeck::deckWidth);
    QCOMPARE(deck->heading()->titleLabel()->text(), QStringLiteral("Quick Launch"));
    QCOMPARE(deck->heading()->subtitleLabel()->text(), QStringLiteral("Your project’s repeatable moves"));
}

void OverviewTest::commandRowRunsTheCommand()
{
    Project project = makeProject(QStringLiteral("Runs"));
    project.commands = {command("Serve", "npm run serve"), command("Test", "npm test")};
    QVERIFY(f->start({project}));
    // Declining the confirmation keeps anything from running; the question shows the command arrived.
    f->harness.prompts.runCommands = false;

    // Declared before the click because QTest fails a test whose announced warning never arrives,
    // so this also checks that the skipped run logs a warning naming the command.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("transition failed.*Skipped Test")));
    // The second row is clicked, so the prompt must name "Test" and "npm test" rather than the
    // first command.
    f->view->commandDeck()->rows()[1]->click();
    QVERIFY(f->idle());
    QCOMPARE(f->harness.prompts.confirmedTitles, QStringList{"Test"});
    QCOMPARE(f->harness.prompts.confirmedCommandLines, QStringList{"npm test"});
}

void OverviewTest::emptyDeckAsksForACommand()
{
    QVERIFY(f->start({makeProject(QStringLiteral("No commands"))}));
    QList<int> asked;
    // Records each add request; the click must produce exactly one, asking for a command.
    connect(f->view.get(), &OverviewView::addItemRequested, this,
            [&asked](AddItemKind kind) { asked.append(int(kind)); });
    f->view->commandDeck()->addButton()->click();
    QCOMPARE(asked, QList<int>{int(AddItemKind::command)});
}

// ---------------------------------------------------------------- return row

void OverviewTest::returnRow_data()
{
    // Each row gives the marker's note, its pending flag and the kind of item it points at, then
    // whether the return row shows, its label, and the text of the Open button.
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("target"); // which item the marker names
    QTest::addColumn<bool>("rowShown");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("button"); // empty: no Open button

    // The rows below show that an empty note falls back to "Pick up where you left off", while a
    // written note is shown as is. Only folders, links and documents get an Open button, and a
    // pending marker hides the whole row.
    QTest::newRow("empty note") << "" << false << "none" << true << "Pick up where you left off"
                                << "";
    QTest::newRow("note kept as written") << "Back to chapter 3" << false << "none" << true << "Back to chapter 3"
                                          << "";
    QTest::newRow("target is a folder") << "" << false << "folder" << true << "Pick up where you left off"
                                        << "Open Source";
    QTest::newRow("target is a link") << "Check CI" << false << "link" << true << "Check CI"
                                      << "Open Tracker";
    QTest::newRow("target is a document") << "" << false << "document" << true << "Pick up where you left off"
                                          << "Open Brief";
    QTest::newRow("a command is no work item") << "" << false << "command" << true << "Pick up where you left off"
                                               << "";
    QTest::newRow("target names nothing") << "" << false << "unknown" << true << "Pick up where you left off"
                                          << "";
    QTest::newRow("pending marker") << "Away" << true << "folder" << false << ""
                                    << "";
}

void OverviewTest::returnRow()
{
    QFETCH(QString, note);
    QFETCH(bool, pending);
    QFETCH(QString, target);
    QFETCH(bool, rowShown);
    QFETCH(QString, label);
    QFETCH(QString, button);

    Project project = makeProject(QStringLiteral("Marked"));
    project.folders = {folder("Source", "/work/source")};
    project.links = {tab("Tracker")};
    project.documents = {document("Brief", "/work/brief.pdf")};
    project.commands = {command("Build")};
    // Stays empty for the "none" row, giving a marker that names no item.
    std::optional<QUuid> targetID;
    if (target == u"folder")
        targetID = project.folders[0].id;
    else if (target == u"link")
        targetID = project.links[0].id;
    else if (target == u"document")
        targetID = project.documents[0].id;
    else if (target == u"command")
        targetID = project.commands[0].id;
    else if (target == u"unknown")
        targetID = Uuid::fresh();
    Continuity continuity;
    continuity.returnMarker = ReturnMarker{note, targetID, pending};
    project.continuity = continuity;
    QVERIFY(f->start({project}));

    ResumeCard &card = f->card();
    QCOMPARE(f->shows(card.returnRow()), rowShown);
    // When the row is hidden its label and button have nothing to show, so the rest is skipped.
    if (!rowShown)
        return;
    QCOMPARE(card.returnLabel()->text(), label);
    QCOMPARE(f->shows(card.openButton()), !button.isEmpty());
    if (!button.isEmpty())
        QCOMPARE(card.openButton()->text(), button);
}

void OverviewTest::openButtonWaitsForTheSwitch()
{
    // A return marker that is not pending and points at a folder that exists on disk.
    Project project = makeProject(QStringLiteral("Back"));
    project.folders = {folder("Source", f->makeFolder("source"))};
    Continuity continuity;
    continuity.returnMarker = ReturnMarker{QStringLiteral("Continue the refactor"), project.folders[0].id, false};
    project.continuity = continuity;
    QVERIFY(f->start({project}));

    QPushButton *open = f->card().openButton();
    QCOMPARE(open->text(), QStringLiteral("Open Source"));
    QVERIFY(open->isEnabled());
    // The button follows the store's restoring flag both ways: disabled while restoring, enabled
    // again afterwards.
    f->store->setIsRestoring(true);
    QVERIFY(!open->isEnabled());
    f->store->setIsRestoring(false);
    QVERIFY(open->isEnabled());

    // Once enabled, the click opens the marked folder through the fake desktop.
    open->click();
    QVERIFY(f->idle());
    QCOMPARE(f->harness.workspace.openedFolders, QStringList{project.folders[0].path});
}

// ---------------------------------------------------------------- focus note

void OverviewTest::focusFieldWritesEveryKeystroke()
{
    // Checks that each keystroke in the focus field reaches the store at once, with spaces at
    // either end kept.
    const Project project = makeProject(QStringLiteral("Focus"));
    QVERIFY(f->start({project}));
    QStringList written;
    // Reads the selected project's note each time the store reports a change, so each entry is the
    // note after one keystroke.
    connect(f->store.get(), &AppStore::projectsChanged, this, [&] { written.append(f->selected().focusNote); });

    QLineEdit *field = f->card().focusField();
    QTest::keyClicks(field, QStringLiteral(" ab "));
    // Four keys, four changes: no batching, and the leading and trailing spaces are kept.
    QCOMPARE(written, (QStringList{" ", " a", " ab", " ab "}));
    QCOMPARE(f->selected().focusNote, QStringLiteral(" ab "));
    QCOMPARE(field->text(), QStringLiteral(" ab "));

    // Backspace removes the trailing space, which must reach the store as well.
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(f->selected().focusNote, QStringLiteral(" ab"));
    // The store's own save takes it to disk untrimmed.
    QVERIFY(f->store->flush());
    const std::optional<PersistedState> saved = f->harness.readLibrary();
    QVERIFY(saved);
    QCOMPARE(saved->projects.front().focusNote, QStringLiteral(" ab"));
}

void OverviewTest::unrelatedChangeKeepsTheCursor()
{
    // Places the cursor mid-text and checks that store updates that do not touch the note leave it
    // there.
    QVERIFY(f->start({makeProject(QStringLiteral("Cursor"))}));
    QLineEdit *field = f->card().focusField();
    QTest::keyClicks(field, QStringLiteral("abcdef"));
    field->setCursorPosition(2);
    // Typing X at position 2 of "abcdef" gives "abXcdef" and moves the cursor to 3.
    QTest::keyClicks(field, QStringLiteral("X"));
    QCOMPARE(field->text(), QStringLiteral("abXcdef"));
    QCOMPARE(field->cursorPosition(), 3);
    QCOMPARE(f->selected().focusNote, QStringLiteral("abXcdef"));

    const QUuid id = f->selected().id;
    // A new link and a feedback message both change the store without touching the note.
    f->store->updateProject(id, [](Project &p) { p.links.push_back(tab("New")); });
    f->store->setSessionFeedback({{id, QStringLiteral("Opened New")}});
    QCOMPARE(field->text(), QStringLiteral("abXcdef"));
    QCOMPARE(field->cursorPosition(), 3);
    // The tabs counter went from 0 to 1, so the view did refresh; only the field was left alone.
    QCOMPARE(f->view->metricCards()[1]->value(), QStringLiteral("1"));
}

void OverviewTest::focusNoteChangedElsewhereIsShown()
{
    QVERIFY(f->start({makeProject(QStringLiteral("Elsewhere"))}));
    // A note written straight into the store, not through the field, must appear in the field.
    f->store->updateProject(f->selected().id, [](Project &p) { p.focusNote = QStringLiteral("from the quick panel"); });
    QCOMPARE(f->card().focusField()->text(), QStringLiteral("from the quick panel"));
}

void OverviewTest::switchingProjectShowsItsNote()
{
    Project first = makeProject(QStringLiteral("First"));
    // Two projects with different notes; only the second has a command, so the deck shows which
    // project is on screen.
    first.focusNote = QStringLiteral("first note");
    Project second = makeProject(QStringLiteral("Second"));
    second.focusNote = QStringLiteral("second note");
    second.commands = {command("Deploy")};
    QVERIFY(f->start({first, second}));
    // start() selects the first project, so its note and its empty deck show first.
    QCOMPARE(f->card().focusField()->text(), QStringLiteral("first note"));
    QVERIFY(f->view->commandDeck()->rows().isEmpty());

    f->store->setSelectedProjectID(second.id);
    QCOMPARE(f->card().focusField()->text(), QStringLiteral("second note"));
    QCOMPARE(deckTitles(*f->view->commandDeck()), QStringList{"Deploy"});

    // Typing now writes the second project, never the first.
    QTest::keyClicks(f->card().focusField(), QStringLiteral("!"));
    // findProject looks each project up by id in the store, so both notes are checked
    // independently of the selection.
    QCOMPARE(findProject(*f->store, second.id)->focusNote, QStringLiteral("second note!"));
    QCOMPARE(findProject(*f->store, first.id)->focusNote, QStringLiteral("first note"));
}

// ---------------------------------------------------------------- restore plan

void OverviewTest::keystrokeLeavesThePlanAlone()
{
    // Checks that the restore plan is not rebuilt on a keystroke, even when the disk has changed
    // underneath it.
    Project project = makeProject(QStringLiteral("Disk"));
    const QString path = f->makeFolder("vanishing");
    project.folders = {folder("Vanishing", path)};
    QVERIFY(f->start({project}));
    QCOMPARE(textsOf(f->details().entryLabels()), QStringList{"Open folder"});
    // Kept to check later that the trail rows are the same objects, not rebuilt ones.
    const QList<ContextRowButton *> rows = f->view->contextTrail()->rows();
    // Gone if the details were rebuilt.
    const QPointer<QLabel> planLabel = f->details().entryLabels().first();

    // The plan reads the disk; a keystroke must not make it look again.
    QVERIFY(QDir(path).removeRecursively());
    QTest::keyClicks(f->card().focusField(), QStringLiteral("x"));
    QCOMPARE(f->selected().focusNote, QStringLiteral("x"));
    QVERIFY(planLabel);
    QVERIFY(f->details().entryLabels().first() == planLabel.data());
    QCOMPARE(planLabel->text(), QStringLiteral("Open folder"));
    // Same row pointers as before the keystroke, so the trail was not rebuilt either.
    QCOMPARE(f->view->contextTrail()->rows(), rows);

    // A change of the project beyond its note does.
    f->store->updateProject(project.id, [](Project &p) { p.subtitle = QStringLiteral("Changed"); });
    // Updating the subtitle makes the plan look at the disk again, and the folder removed earlier
    // now shows as missing.
    QCOMPARE(textsOf(f->details().entryLabels()), QStringList{"Skip missing folder"});
    QCOMPARE(f->card().summaryLabel()->text(), QStringLiteral("Skip 1 missing folder"));
}

void OverviewTest::planRefreshesOn_data()
{
    // Each row names one store change that must make the plan read the disk again.
    QTest::addColumn<QString>("trigger");
    QTest::newRow("settings") << "settings";
    QTest::newRow("isRestoring") << "isRestoring";
    QTest::newRow("project items") << "project";
    QTest::newRow("selection") << "selection";
}

// The folder is removed after the first plan is built; each trigger must then produce "Skip
// missing folder".
void OverviewTest::planRefreshesOn()
{
    QFETCH(QString, trigger);
    Project project = makeProject(QStringLiteral("Trigger"));
    const QString path = f->makeFolder("gone-soon");
    project.folders = {folder("Gone", path)};
    Project other = makeProject(QStringLiteral("Other"));
    QVERIFY(f->start({project, other}));
    QCOMPARE(textsOf(f->details().entryLabels()), QStringList{"Open folder"});
    QVERIFY(QDir(path).removeRecursively());

    if (trigger == u"settings") {
        // Setting the settings to their own value is enough to refresh.
        f->store->setSettings(f->store->settings());
    } else if (trigger == u"isRestoring") {
        // A restoring cycle that starts and ends refreshes the plan as well.
        f->store->setIsRestoring(true);
        f->store->setIsRestoring(false);
    } else if (trigger == u"project") {
        f->store->updateProject(project.id, [](Project &p) { p.links.push_back(tab("Extra")); });
    } else {
        // Moving the selection away and back rebuilds the plan for the original project.
        f->store->setSelectedProjectID(other.id);
        f->store->setSelectedProjectID(project.id);
    }
    QCOMPARE(f->details().entryLabels().first()->text(), QStringLiteral("Skip missing folder"));
}

void OverviewTest::planDetails_data()
{
    // setup chooses the project's contents. titles and labels are the rows expected in the
    // details, missing flags the entries shown as missing, windowNote says whether the
    // saved-window note appears, and summary is the card's one-line summary.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<bool>>("missing");
    QTest::addColumn<bool>("windowNote");
    QTest::addColumn<QString>("summary");

    // The rows below show how the summary counts each kind of entry and joins the parts with " ·
    // ". A document opened at a saved page still counts as "Open 1 document".
    QTest::newRow("open, open, skip") << "items" << QStringList{"Source", "Tracker", "Gone doc"}
                                      << QStringList{"Open folder", "Open tab", "Skip missing document"}
                                      << QList<bool>{false, false, true} << false
                                      << "Open 1 folder · Open 1 tab · Skip 1 missing document";
    QTest::newRow("missing folder") << "missing folder" << QStringList{"Lost"} << QStringList{"Skip missing folder"}
                                    << QList<bool>{true} << false << "Skip 1 missing folder";
    QTest::newRow("parked window") << "parked window" << QStringList{"Source"} << QStringList{"Restore saved window"}
                                   << QList<bool>{false} << true << "Restore 1 saved window";
    QTest::newRow("window still open") << "open window" << QStringList{"Tracker"} << QStringList{"Reuse saved window"}
                                       << QList<bool>{false} << true << "Reuse 1 saved window";
    QTest::newRow("command asks first") << "command" << QStringList{"Serve"} << QStringList{"Ask before running"}
                                        << QList<bool>{false} << false << "Ask before running 1 command";
    QTest::newRow("pinned page") << "pinned" << QStringList{"Paper"} << QStringList{"Open at Page 4"}
                                 << QList<bool>{false} << false << "Open 1 document";
}

// Builds the project for the given setup, starts the store, then checks the details group entry by
// entry and the card's summary.
void OverviewTest::planDetails()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, labels);
    QFETCH(QList<bool>, missing);
    QFETCH(bool, windowNote);
    QFETCH(QString, summary);

    Project project = makeProject(QStringLiteral("Plan"));
    Continuity continuity;
    if (setup == u"items") {
        project.folders = {folder("Source", f->makeFolder("source"))};
        project.links = {tab("Tracker")};
        // This path is never created, so the document is the one missing entry.
        project.documents = {document("Gone doc", f->harness.dir.path() + QStringLiteral("/nothing.pdf"))};
    } else if (setup == u"missing folder") {
        // Never created either, so the only folder is missing.
        project.folders = {folder("Lost", f->harness.dir.path() + QStringLiteral("/lost"))};
    } else if (setup == u"parked window") {
        project.folders = {folder("Source", f->makeFolder("source"))};
        // Windows saved for the item: the "parked window" and "open window" setups differ in the
        // item, the window host and the boolean, and expect "Restore saved window" or "Reuse saved
        // window" respectively.
        continuity.windows = {
            ManagedWindow{project.folders[0].id, WindowHost::fileManager, "0x1", 1, true, std::nullopt}};
    } else if (setup == u"open window") {
        project.links = {tab("Tracker")};
        continuity.windows = {ManagedWindow{project.links[0].id, WindowHost::chromium, "0x2", 1, false, std::nullopt}};
    } else if (setup == u"command") {
        CommandItem serve = command("Serve");
        // Only commands marked to run on restore appear in the plan, here as a question before
        // running.
        serve.runOnRestore = true;
        project.commands = {serve};
    } else if (setup == u"pinned") {
        DocumentItem paper = document("Paper", f->makeFile("paper.pdf"));
        // A document saved at page 4, shown as "Open at Page 4".
        paper.spot = DocumentSpot{DocumentSpot::Position::page(4), QString()};
        project.documents = {paper};
    }
    project.continuity = continuity;
    QVERIFY(f->start({project}));

    RestoreDetails &details = f->details();
    QVERIFY(f->shows(&details));
    QCOMPARE(details.toggle()->text(), QStringLiteral("View restore details"));
    QCOMPARE(textsOf(details.entryTitles()), titles);
    QCOMPARE(textsOf(details.entryLabels()), labels);
    // Orange is taken from the details' own palette, so the comparison holds under any theme.
    const QColor orange = DesignSystem::systemColor(DesignSystem::SystemColor::orange, details.palette());
    for (int i = 0; i < missing.size(); ++i) {
        QLabel *label = details.entryLabels()[i];
        // A missing entry carries both the property and orange text; an entry that is present has
        // neither.
        QCOMPARE(label->property(RestoreDetails::missingProperty).toBool(), missing[i]);
        QCOMPARE(label->palette().color(QPalette::WindowText) == orange, missing[i]);
    }
    QCOMPARE(details.windowNote() != nullptr, windowNote);
    if (windowNote)
        QCOMPARE(details.windowNote()->text(),
                 QStringLiteral("If a saved window has closed, Corvane opens a replacement."));
    // None of these setups has a job, so the job list stays empty.
    QVERIFY(details.jobNames().isEmpty());
    QCOMPARE(f->card().summaryLabel()->text(), summary);
}

void OverviewTest::planDetailsExpand()
{
    // A single link, enough for the details group to show.
    Project project = makeProject(QStringLiteral("Expand"));
    project.links = {tab("Tracker")};
    QVERIFY(f->start({project}));
    RestoreDetails &details = f->details();
    // The group starts collapsed, with its body hidden.
    QVERIFY(!details.isExpanded());
    QVERIFY(!f->shows(details.body()));
    details.toggle()->click();
    QVERIFY(details.isExpanded());
    QVERIFY(f->shows(details.body()));
    // Refreshing from the store keeps the group as the user left it.
    f->store->updateProject(project.id, [](Project &p) { p.links.push_back(tab("Second")); });
    QVERIFY(details.isExpanded());
    // The new link is in the rebuilt list while the group stays open.
    QCOMPARE(textsOf(details.entryTitles()), (QStringList{"Tracker", "Second"}));
    details.toggle()->click();
    QVERIFY(!f->shows(details.body()));
}

void OverviewTest::jobsInThePlan()
{
    // Two job commands that both run "sleep 60", so they stay alive until cleanup kills them. Only
    // the first is marked to run on restore.
    Project project = makeProject(QStringLiteral("Jobs"));
    CommandItem watcher = command("Watcher 10", "sleep 60");
    watcher.managedJob = true;
    watcher.runOnRestore = true;
    CommandItem server = command("watcher 9", "sleep 60");
    server.managedJob = true;
    project.commands = {watcher, server};
    QVERIFY(f->start({project}));
    // Before any job runs, only the run-on-restore command is in the plan.
    QCOMPARE(textsOf(f->details().entryTitles()), QStringList{"Watcher 10"});

    // Starts real processes keyed by project and command, then pauses the first one.
    f->store->jobs().start(watcher, ManagedJobs::Key{project.id, watcher.id});
    f->store->jobs().start(server, ManagedJobs::Key{project.id, server.id});
    f->store->jobs().pause(ManagedJobs::Key{project.id, watcher.id});

    RestoreDetails &details = f->details();
    // A job speaks for its command; names sort as numbers, whatever the case.
    QVERIFY(details.entryTitles().isEmpty());
    QCOMPARE(textsOf(details.jobNames()), (QStringList{"watcher 9", "Watcher 10"}));
    // States follow the name order: "watcher 9" is running, and "Watcher 10" was paused.
    QCOMPARE(textsOf(details.jobStates()), (QStringList{"Keep job running", "Continue paused job"}));
    // Jobs alone bring no window note.
    QVERIFY(details.windowNote() == nullptr);
    QVERIFY(f->shows(&details));
    QCOMPARE(f->card().summaryLabel()->text(), QStringLiteral("Keep 1 job running · Continue 1 paused job"));
}

// ---------------------------------------------------------------- feedback and layout

void OverviewTest::feedbackLine()
{
    // Two projects, to check that feedback shows only for the selected one.
    Project first = makeProject(QStringLiteral("First"));
    Project second = makeProject(QStringLiteral("Second"));
    QVERIFY(f->start({first, second}));
    QLabel *line = f->card().feedbackLabel();
    QVERIFY(!f->shows(line));

    // Feedback only for the second, unselected project leaves the line hidden.
    f->store->setSessionFeedback({{second.id, QStringLiteral("Opened Tracker")}});
    QVERIFY(!f->shows(line));
    f->store->setSessionFeedback(
        {{first.id, QStringLiteral("Resumed First")}, {second.id, QStringLiteral("Opened Tracker")}});
    QVERIFY(f->shows(line));
    QCOMPARE(line->text(), QStringLiteral("Resumed First"));

    // Changing the selection switches the line to that project's message.
    f->store->setSelectedProjectID(second.id);
    QCOMPARE(line->text(), QStringLiteral("Opened Tracker"));
    // An empty feedback map hides the line again.
    f->store->setSessionFeedback({});
    QVERIFY(!f->shows(line));
}

void OverviewTest::columnIsCentredAndCapped()
{
    // Shows the view at a width far beyond the column's cap, checking the cap, the centring and
    // the spacing.
    QVERIFY(f->start({makeProject(QStringLiteral("Wide"))}));
    f->view->resize(1700, 900);
    f->view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->view.get()));
    QWidget *column = f->view->column();
    // Waits for layout to settle: the column grows no wider than its cap even with 1700 pixels
    // available.
    QTRY_COMPARE(column->width(), OverviewView::maximumColumnWidth);
    const int page = f->view->scrollArea()->viewport()->width();
    const int left = column->mapTo(f->view->scrollArea()->viewport(), QPoint(0, 0)).x();
    // The left margin equals the right margin, page width minus column width minus left, within
    // one pixel of rounding.
    QVERIFY2(qAbs(left - (page - column->width() - left)) <= 1, qPrintable(QString::number(left)));

    // Items sit 18 apart: the resume card, the brief below it, then the counters.
    const QRect card = f->card().geometry();
    const QRect brief = f->view->briefSlot()->geometry();
    const QWidget *metrics = f->view->metricCards().first()->parentWidget();
    // QRect::bottom() is top + height - 1, hence the extra -1 to get the gap between the two
    // widgets.
    QCOMPARE(brief.top() - card.bottom() - 1, OverviewView::itemSpacing);
    QCOMPARE(metrics->geometry().top() - brief.bottom() - 1, OverviewView::itemSpacing);

    // The four counters share the width equally.
    const QList<MetricCard *> cards = f->view->metricCards();
    // Each counter is within a pixel of the first one's width.
    for (const MetricCard *card : cards)
        QVERIFY(qAbs(card->width() - cards.first()->width()) <= 1);
}

void OverviewTest::longTextsNeverWidenTheColumn()
{
    // Names of 600 characters (15 × 40) and a path and a command line of about 400 characters,
    // wide enough to push any layout that sizes itself to text.
    Project project = makeProject(QStringLiteral("Long"));
    const QString longName = QString(QStringLiteral("very long name ")).repeated(40);
    project.folders = {folder(longName, QStringLiteral("/a/") + QString(QStringLiteral("deep/")).repeated(80))};
    project.commands = {command(longName, QString(QStringLiteral("--flag ")).repeated(80))};
    QVERIFY(f->start({project}));
    f->view->resize(900, 700);
    f->view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->view.get()));

    const int viewport = f->view->scrollArea()->viewport()->width();
    // The column fits inside the viewport, the deck keeps its fixed width, and the first trail row
    // ends inside the view.
    QTRY_VERIFY(f->view->column()->width() <= viewport);
    QVERIFY(f->view->commandDeck()->width() == CommandDeck::deckWidth);
    ContextRowButton *row = f->view->contextTrail()->rows().first();
    QVERIFY(row->mapTo(f->view.get(), QPoint(row->width(), 0)).x() <= f->view->width());
    // The label still holds the full name; only its drawing is kept within the row.
    QCOMPARE(row->titleLabel()->text(), longName);
}

void OverviewTest::missingFolderRowsAreBuiltAsTheyScrollIntoView()
{
    // A disk that went away takes every folder saved on it: the rows of the ones out of sight wait.
    Project project = makeProject(QStringLiteral("Moved disk"));
    // Three hundred folder items on a path that does not exist, so every one is reported missing.
    // Each gets an id from Uuid::fresh(), and the grid looks widgets up by that id.
    for (int i = 0; i < 300; ++i) {
        FolderItem item = folder(QStringLiteral("Folder %1").arg(i), QStringLiteral("/nowhere/folder-%1").arg(i));
        item.id = Uuid::fresh();
        project.folders.push_back(item);
    }
    QVERIFY(f->start({project}));
    f->view->resize(900, 700);
    f->view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->view.get()));
    auto *repair = f->view->findChild<RepairShelfView *>();
    QVERIFY(repair);
    // The repair shelf inside the view lists all 300 folders as missing.
    QCOMPARE(repair->missing().size(), size_t(300));
    auto *grid = repair->findChild<CardGrid *>();
    QVERIFY(grid);
    // The first row is built once the view is on screen, fewer than 60 rows are built at first,
    // and the last one is not.
    QTRY_VERIFY(grid->widgetFor(project.folders.front().id));
    QVERIFY(grid->built().size() < 60);
    QVERIFY(!grid->widgetFor(project.folders.back().id));

    QScrollBar *bar = f->view->scrollArea()->verticalScrollBar();
    // The page is as tall as every row, so the last one can be scrolled to.
    QTRY_VERIFY(bar->maximum() > grid->slotRect(299).top());
    // Scrolling to the bottom must build the last row in its reserved slot.
    bar->setValue(bar->maximum());
    QTRY_VERIFY(grid->widgetFor(project.folders.back().id));
    QWidget *last = grid->widgetFor(project.folders.back().id);
    // The late-built widget is placed exactly at its slot's rectangle.
    QCOMPARE(last->geometry(), grid->slotRect(299));
    const QStringList texts = textsOf(last->findChildren<QLabel *>());
    QVERIFY2(texts.contains(QStringLiteral("Folder 299")) && texts.contains(QStringLiteral("/nowhere/folder-299")),
             qPrintable(texts.join(u'|')));
    auto *button = last->findChild<QPushButton *>();
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Reconnect Folder…"));
    // Clicking the row's reconnect button opens a ReconnectView inside the view; it is closed
    // again so it does not outlive the test.
    button->click();
    auto *sheet = f->view->findChild<ReconnectView *>();
    QVERIFY(sheet);
    sheet->close();
}

void OverviewTest::hiddenViewCatchesUpWhenShown()
{
    // A folder that exists on disk, so the first plan entry reads "Open folder".
    Project project = makeProject(QStringLiteral("Away"));
    project.folders = {folder(QStringLiteral("Site"), f->makeFolder(QStringLiteral("site")))};
    QVERIFY(f->start({project}));
    f->view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f->view.get()));
    QCOMPARE(f->view->metricCards().first()->value(), QStringLiteral("1"));

    // Put aside, as the section stack does with every section but the shown one.
    f->view->hide();
    f->store->updateProject(project.id, [&](Project &changed) {
        changed.folders.push_back(folder(QStringLiteral("Gone"), QStringLiteral("/nowhere/at/all")));
    });
    // While hidden, the view is not updated: the counter still reads 1 after a second folder was
    // added.
    QCOMPARE(f->view->metricCards().first()->value(), QStringLiteral("1"));

    f->view->show();
    // Showing the view brings it up to date, counter and restore plan alike, including the new
    // missing folder.
    QCOMPARE(f->view->metricCards().first()->value(), QStringLiteral("2"));
    QCOMPARE(textsOf(f->view->resumeCard()->restoreDetails()->entryLabels()),
             (QStringList{QStringLiteral("Open folder"), QStringLiteral("Skip missing folder")}));
}

// Generates main() for this test class; the .moc include is needed because the class with Q_OBJECT
// is declared in this source file.
QTEST_MAIN(OverviewTest)
#include "tst_overview.moc"
