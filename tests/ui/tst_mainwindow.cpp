// The application shell and the main window, driven through their real widgets over a store on a
// temporary library: the sidebar, the detail header, the notice bar, toasts, menus, deleting, and
// every way the application can end.
#include "library/LibraryFile.h"
#include "store/AppStore.h"
#include "support/FakeCaptureSources.h"
#include "support/FakePasteboard.h"
#include "support/FakeUpdateFramework.h"
#include "support/FakeUserPrompts.h"
#include "support/FakeWorkspace.h"
#include "support/IsolatedHome.h"
#include "support/ShellFixture.h"
#include "ui/collections/AddItemView.h"
#include "ui/collections/CollectionSectionView.h"
#include "ui/collections/ResourceCard.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/CorvaneCommands.h"
#include "ui/main/MainActionButton.h"
#include "ui/main/NoticeBar.h"
#include "ui/main/ProjectDetailView.h"
#include "ui/main/ProjectSidebarRow.h"
#include "ui/main/RootView.h"
#include "ui/main/SectionChip.h"
#include "ui/main/SectionChipBar.h"
#include "ui/main/SidebarView.h"
#include "ui/main/ToastView.h"
#include "ui/main/WorkspaceActions.h"
#include "ui/main/WorkspaceWindow.h"
#include "ui/overview/AutoShelfView.h"
#include "ui/overview/MetricCard.h"
#include "ui/overview/OverviewView.h"
#include "ui/overview/ResumeCard.h"
#include "ui/quickpanel/QuickPanelWindows.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/tray/TrayCompanion.h"
#include "ui/widgets/SectionTitle.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The exact text compared with the first part of the quit question and with what is written to
// standard error when a save fails on the way out.
const QString couldNotSave = QStringLiteral("Your latest shelf changes could not be saved.");

// lastOpened drives the sidebar's recency order. continuity is set only for an active project, so
// other projects leave it unset. The subtitle is the name plus " notes", which shows up in the
// active status line.
Project makeProject(const QString &name, Timestamp lastOpened, bool active = false)
{
    Project project;
    project.name = name;
    project.subtitle = name + QStringLiteral(" notes");
    project.symbol = QStringLiteral("folder.fill");
    project.lastOpened = lastOpened;
    if (active) {
        Continuity continuity;
        continuity.active = true;
        project.continuity = continuity;
    }
    return project;
}

// Collects the name labels in the sidebar's current row order, so a comparison checks both the
// filter and the sort.
QStringList rowNames(const SidebarView *sidebar)
{
    QStringList names;
    for (const ProjectSidebarRow *row : sidebar->rows())
        names.append(row->nameLabel()->text());
    return names;
}

// Returns a copy of the first project with exactly that name, or nullopt; later store changes do
// not alter what the caller holds.
std::optional<Project> projectNamed(const AppStore &store, const QString &name)
{
    for (const Project &project : store.projects()) {
        if (project.name == name)
            return project;
    }
    return std::nullopt;
}

// Matches the exact button text. Yields nullptr when no button has that text, or when the match is
// not a QPushButton, because qobject_cast fails then.
QPushButton *buttonTitled(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == title)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

// Catches what is written to file descriptor 2 while it lives.
class StderrCapture {
public:
    // dup keeps the original descriptor 2 so it can be restored later. Both pipe ends are
    // non-blocking, so the final read stops when the pipe is drained instead of waiting. If pipe2
    // fails, descriptor 2 is left as it was.
    StderrCapture()
    {
        m_saved = ::dup(STDERR_FILENO);
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) == 0)
            ::dup2(m_pipe[1], STDERR_FILENO);
    }
    // Calling finish here restores descriptor 2 even when a failed check returns from the test
    // early.
    ~StderrCapture() { finish(); }
    // Flushing first pushes any text still held by C stdio into the pipe before descriptor 2 is
    // switched back. Closing the write end after the restore lets read end with 0 once the pipe is
    // drained. m_saved is set to -1, so later calls, including the destructor's, just return the
    // collected text.
    QString finish()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
            ::close(m_pipe[1]);
            // Reads in 4096-byte chunks until read returns 0 or fails; with the non-blocking pipe,
            // failure also covers an empty pipe.
            char buffer[4096];
            ssize_t count;
            while ((count = ::read(m_pipe[0], buffer, sizeof buffer)) > 0)
                m_text += QString::fromLocal8Bit(buffer, int(count));
            ::close(m_pipe[0]);
        }
        return m_text;
    }

private:
    // -1 marks that no descriptor is saved; in that state finish only returns m_text.
    int m_saved = -1;
    int m_pipe[2] = {-1, -1};
    QString m_text;
};

// The shell with the capture sources, front windows and update framework of these tests.
struct Shell : ShellFixture {
    // Open-folder and open-tab sources handed to the application as its capture services.
    FakeOpenFolders folders;
    FakeOpenTabs tabs;
    // What the front windows show to a shelf scan, and how often they were read.
    std::vector<Suggestion> frontWindows;
    // Incremented by each call of the environment's openContext, so tests can count how often the
    // front windows were read.
    int frontWindowReads = 0;
    // Shared with the FakeUpdateFramework given to the application, so the test still holds the
    // log after the framework has been moved into the application.
    std::shared_ptr<FakeUpdateFramework::Log> updates = std::make_shared<FakeUpdateFramework::Log>();
    // Each alert is stored as its message and informative text joined with '|', and is recorded
    // instead of shown.
    QStringList updateAlerts;

    // The application holds the fakes declared here too.
    ~Shell() { app.reset(); }

    // first: a window already on screen for the shelves, as the program's start shows one.
    void start(WorkspaceWindow *first = nullptr)
    {
        // Starts from the fixture's environment and replaces only the window, the capture
        // services, the context reader and the update hooks.
        CorvaneApp::Environment environment = this->environment();
        // May be null; the closed-window case shows the application then makes its own first
        // window.
        environment.window = first;
        environment.services.folders = &folders;
        environment.services.tabs = &tabs;
        // Each read of the front windows is counted and answers with frontWindows, with the second
        // part of the result empty.
        environment.openContext = [this]() -> QCoro::Task<CaptureContext::Result> {
            ++frontWindowReads;
            co_return CaptureContext::Result{frontWindows, {}};
        };
        environment.updateFramework = std::make_unique<FakeUpdateFramework>(updates);
        environment.updateAlert = [this](const QString &message, const QString &informative) {
            updateAlerts.append(message + QLatin1Char('|') + informative);
        };
        // The environment is moved in, and its lambdas capture this, which ties the application to
        // this Shell's lifetime.
        app = std::make_unique<CorvaneApp>(std::move(environment));
    }

    // Starts and waits until the first main window is on screen and active.
    bool startShown()
    {
        start();
        WorkspaceWindow *shown = window();
        // Fails when start made no window, or when the window was not exposed within QTest's
        // default timeout.
        if (!shown || !QTest::qWaitForWindowExposed(shown))
            return false;
        // Activation lets keyboard shortcuts and key clicks reach the window; qWaitForWindowActive
        // waits until the platform reports it active.
        shown->activateWindow();
        return QTest::qWaitForWindowActive(shown);
    }

    SidebarView *sidebar() const { return root()->sidebar(); }
    ProjectDetailView *detail() const { return root()->detail(); }
};

// lastOpened values of 300, 200 and 100 put Alpha, Beta and Gamma in most-recent order.
// activeIndex marks at most one project active (-1 marks none), and Alpha is stored as the
// selection.
PersistedState threeProjects(int activeIndex = -1)
{
    PersistedState state;
    state.projects = {makeProject(QStringLiteral("Alpha"), 300, activeIndex == 0),
                      makeProject(QStringLiteral("Beta"), 200, activeIndex == 1),
                      makeProject(QStringLiteral("Gamma"), 100, activeIndex == 2)};
    state.selectedProjectID = state.projects[0].id;
    return state;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void theFirstWindowIsFilledInPlace_data();
    void theFirstWindowIsFilledInPlace();
    void searchFiltersTheStarterProjects_data();
    void searchFiltersTheStarterProjects();
    void typingInTheMiddleOfTheSearchKeepsTheCursor();
    void rowActivation_data();
    void rowActivation();
    void favoriteFromTheContextMenuKeepsTheSelection_data();
    void favoriteFromTheContextMenuKeepsTheSelection();
    void noticeBarButtonsFollowTheLibraryState_data();
    void noticeBarButtonsFollowTheLibraryState();
    void retryButtonsRepairTheLibrary();
    void toastLifetime_data();
    void toastLifetime();
    void mainButton_data();
    void mainButton();
    void progressBarFollowsTheRestore();
    void headerAndChipsFollowTheStore();
    void viewsFollowAnEditOfWhatTheyShow_data();
    void viewsFollowAnEditOfWhatTheyShow();
    void pauseMenuItemFollowsTheStore_data();
    void pauseMenuItemFollowsTheStore();
    void pauseShortcutOnlyWhenAllowed();
    void menuCommandsReachTheStore_data();
    void menuCommandsReachTheStore();
    void sectionShortcutsShowTheirView();
    void itemLifecycleThroughTheWindow_data();
    void itemLifecycleThroughTheWindow();
    void resumingALearningProjectScansIt();
    void makeShelfFromWhatIsOpen_data();
    void makeShelfFromWhatIsOpen();
    void surfacesAreDisabledWhileTheLibraryIsUnavailable();
    void deleteConfirmation_data();
    void deleteConfirmation();
    void quitPaths_data();
    void quitPaths();
    void closingAnotherWindowAsksNothing();
    void quitAsksNothingWhenTheLibraryIsUnavailable();
    void terminationSignalSavesWithoutAsking_data();
    void terminationSignalSavesWithoutAsking();
    void sessionEnd_data();
    void sessionEnd();
    void realApplicationEndsOnSignals_data();
    void realApplicationEndsOnSignals();
};

// ---------------------------------------------------------------- sidebar

void TestMainWindow::theFirstWindowIsFilledInPlace_data()
{
    // closedFirst covers a first window that is closed before start hands it to the application.
    QTest::addColumn<bool>("closedFirst");
    QTest::newRow("still open") << false;
    QTest::newRow("closed before the start finished") << true;
}

void TestMainWindow::theFirstWindowIsFilledInPlace()
{
    QFETCH(bool, closedFirst);
    Shell shell;
    // A QPointer becomes null once the window object is destroyed; the closed case waits for that,
    // and start then receives nullptr.
    QPointer<WorkspaceWindow> first = new WorkspaceWindow;
    // A bare window has no root view until the application fills it.
    QVERIFY(!first->rootView());
    // startingPainted is counted to show the window was drawn before start, and was never drawn as
    // a starting window again.
    QSignalSpy painted(first.data(), &WorkspaceWindow::startingPainted);
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first.data()));
    QTRY_COMPARE(painted.count(), 1);
    if (closedFirst) {
        first->close();
        QTRY_VERIFY(!first);
    }

    // In the closed case, first has turned null by now, so the application has to create a new
    // window.
    shell.start(first);
    // Either way, the application ends up with exactly one window.
    QCOMPARE(shell.app->windows().size(), 1);
    WorkspaceWindow *window = shell.window();
    // Still the window the desktop already shows, now with the shelves and the menus; a window
    // closed meanwhile is replaced by a new one.
    if (!closedFirst)
        QCOMPARE(window, first.data());
    QVERIFY(window->isVisible());
    QVERIFY(window->rootView());
    QCOMPARE(window->centralWidget(), window->rootView());
    // No library was written, so the starter projects appear, in the order described by the first
    // row of the search data.
    QCOMPARE(rowNames(shell.sidebar()), (QStringList{"Corvane", "Weekend Film", "Atlas Rebrand"}));
    QStringList menus;
    for (QAction *menu : window->menuBar()->actions())
        menus.append(menu->text());
    // Only the first two menus are fixed; later entries are not checked.
    QCOMPARE(menus.mid(0, 2), (QStringList{"File", "Project"}));
    // Drawn once only: the filled window never asks to be filled again.
    QCOMPARE(painted.count(), 1);
}

void TestMainWindow::searchFiltersTheStarterProjects_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing typed: favourite first, then most recent")
        << QString() << QStringList{"Corvane", "Weekend Film", "Atlas Rebrand"};
    QTest::newRow("film") << QStringLiteral("film") << QStringList{"Weekend Film"};
    // Matching ignores case.
    QTest::newRow("other case") << QStringLiteral("ATLAS") << QStringList{"Atlas Rebrand"};
    // This text matches only a subtitle, which shows that search also covers subtitles.
    QTest::newRow("subtitle only") << QStringLiteral("color grade") << QStringList{"Weekend Film"};
    QTest::newRow("no match") << QStringLiteral("zebra") << QStringList{};
}

void TestMainWindow::searchFiltersTheStarterProjects()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);

    Shell shell;
    QVERIFY(shell.startShown());
    SidebarView *sidebar = shell.sidebar();
    // The clear button shows only while the search has text.
    QVERIFY(!sidebar->clearSearchButton()->isVisible());

    sidebar->searchField()->setFocus();
    // keyClicks with an empty string types nothing, which leaves the default list.
    QTest::keyClicks(sidebar->searchField(), typed);
    QCOMPARE(shell.store()->searchText(), typed);
    QCOMPARE(rowNames(sidebar), expected);
    // The count label shows how many rows pass the filter: 0 when nothing matches.
    QCOMPARE(sidebar->sectionCountLabel()->text(), QString::number(expected.size()));
    QCOMPARE(sidebar->clearSearchButton()->isVisible(), !typed.isEmpty());

    // The empty row has nothing to clear.
    if (typed.isEmpty())
        return;
    // Clearing resets the store, the field and the rows together.
    QTest::mouseClick(sidebar->clearSearchButton(), Qt::LeftButton);
    QCOMPARE(shell.store()->searchText(), QString());
    QCOMPARE(sidebar->searchField()->text(), QString());
    QCOMPARE(rowNames(sidebar), (QStringList{"Corvane", "Weekend Film", "Atlas Rebrand"}));
    QCOMPARE(sidebar->sectionCountLabel()->text(), QStringLiteral("3"));
    QVERIFY(!sidebar->clearSearchButton()->isVisible());
}

void TestMainWindow::typingInTheMiddleOfTheSearchKeepsTheCursor()
{
    Shell shell;
    QVERIFY(shell.startShown());
    QLineEdit *field = shell.sidebar()->searchField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("lm"));
    // Typing at the start of the text checks that the field is not rewritten from the store after
    // each keystroke; QLineEdit::setText would move the cursor to the end.
    field->setCursorPosition(0);
    QTest::keyClicks(field, QStringLiteral("fi"));
    QCOMPARE(field->text(), QStringLiteral("film"));
    // After "fi" is inserted at position 0, the cursor sits at 2, right after the typed
    // characters.
    QCOMPARE(field->cursorPosition(), 2);
    QCOMPARE(shell.store()->searchText(), QStringLiteral("film"));

    // A change that comes from the store (not from typing) still shows up in the field.
    shell.store()->setSearchText(QStringLiteral("atlas"));
    // A change made in the store replaces the field's text and the filtered rows.
    QCOMPARE(field->text(), QStringLiteral("atlas"));
    QCOMPARE(rowNames(shell.sidebar()), QStringList{"Atlas Rebrand"});
    // Escape in the field clears the store's search text.
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(shell.store()->searchText(), QString());
}

// The data columns hold the gesture as an int, and the test casts it back.
enum class Gesture { click, returnKey };

void TestMainWindow::rowActivation_data()
{
    QTest::addColumn<int>("activeIndex");
    QTest::addColumn<bool>("restoring");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("gesture");
    QTest::addColumn<int>("expectedSelected");
    QTest::addColumn<int>("expectedActive");

    const int click = int(Gesture::click);
    const int key = int(Gesture::returnKey);
    // Clicking the already selected Alpha changes neither the selection nor the active project.
    QTest::newRow("the selected row does nothing") << -1 << false << 0 << click << 0 << -1;
    QTest::newRow("another row, nothing active: only selects") << -1 << false << 1 << click << 1 << -1;
    QTest::newRow("Return on a row selects like a click") << -1 << false << 2 << key << 2 << -1;
    // Alpha is active and Gamma is clicked: Gamma becomes selected and active, and Alpha is
    // paused.
    QTest::newRow("another row while one is active: selects and resumes") << 0 << false << 2 << click << 2 << 2;
    QTest::newRow("the selected active row does nothing") << 0 << false << 0 << click << 0 << 0;
    // With a resume already running, the click on Beta is ignored, and Alpha stays both selected
    // and active.
    QTest::newRow("while a resume runs nothing happens") << 0 << true << 1 << click << 0 << 0;
}

void TestMainWindow::rowActivation()
{
    QFETCH(int, activeIndex);
    QFETCH(bool, restoring);
    QFETCH(int, target);
    QFETCH(int, gesture);
    QFETCH(int, expectedSelected);
    QFETCH(int, expectedActive);

    Shell shell;
    const PersistedState state = threeProjects(activeIndex);
    QVERIFY(shell.writeLibrary(state));
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    // The restoring flag is set by hand before the gesture, so nothing but the test clears it.
    if (restoring)
        store->setIsRestoring(true);
    // Kept to check that a click which leaves the selection on Alpha does not touch Alpha's
    // lastOpened.
    const Timestamp selectedOpened = store->selectedProject()->lastOpened;

    ProjectSidebarRow *row = shell.sidebar()->row(state.projects[size_t(target)].id);
    QVERIFY(row);
    if (Gesture(gesture) == Gesture::click) {
        // A click needs no focus; the Return branch focuses the row first so the key reaches it.
        QTest::mouseClick(row, Qt::LeftButton);
    } else {
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Return);
    }

    const QUuid expectedID = state.projects[size_t(expectedSelected)].id;
    QCOMPARE(store->selectedProjectID(), std::optional(expectedID));
    // Cleared here so the wait below does not time out on a flag the test set itself.
    if (restoring)
        store->setIsRestoring(false);
    // A resume runs on after the click returns; wait for it to settle.
    QTRY_VERIFY(!store->isRestoring());
    const std::optional<QUuid> wantedActive =
        expectedActive < 0 ? std::nullopt : std::optional(state.projects[size_t(expectedActive)].id);
    QTRY_COMPARE(store->activeID(), wantedActive);
    // When a different project ended up active, the project that was active before must have its
    // continuity marked inactive.
    if (activeIndex >= 0 && expectedActive != activeIndex) {
        // The project that was active has been paused on the way.
        const Project left = *projectNamed(*store, state.projects[size_t(activeIndex)].name);
        QVERIFY(!left.continuity->active);
    }
    // Only when Alpha stays selected is its lastOpened expected to be unchanged.
    if (expectedSelected == 0)
        QCOMPARE(store->selectedProject()->lastOpened, selectedOpened);

    // The rows show the selection and the status lines of what happened.
    for (const ProjectSidebarRow *each : shell.sidebar()->rows())
        QCOMPARE(each->isSelected(), each->projectID() == expectedID);
    // The active project's row has a status line starting with "Active · ".
    if (wantedActive)
        QVERIFY(shell.sidebar()->row(*wantedActive)->statusLabel()->text().startsWith(QStringLiteral("Active · ")));
}

void TestMainWindow::favoriteFromTheContextMenuKeepsTheSelection_data()
{
    QTest::addColumn<bool>("favoriteBefore");
    QTest::addColumn<QString>("menuTitle");
    QTest::addColumn<QStringList>("orderAfter");

    // Gamma, the oldest project, moves to the top once it is a favourite; removing the star
    // returns it to recency order, behind Alpha and Beta.
    QTest::newRow("add") << false << QStringLiteral("Add to Favorites") << QStringList{"Gamma", "Alpha", "Beta"};
    QTest::newRow("remove") << true << QStringLiteral("Remove from Favorites") << QStringList{"Alpha", "Beta", "Gamma"};
}

void TestMainWindow::favoriteFromTheContextMenuKeepsTheSelection()
{
    QFETCH(bool, favoriteBefore);
    QFETCH(QString, menuTitle);
    QFETCH(QStringList, orderAfter);

    Shell shell;
    PersistedState state = threeProjects();
    // Gamma starts with or without a star, depending on the row.
    state.projects[2].isFavorite = favoriteBefore;
    QVERIFY(shell.writeLibrary(state));
    QVERIFY(shell.startShown());
    SidebarView *sidebar = shell.sidebar();
    ProjectSidebarRow *gamma = sidebar->row(state.projects[2].id);
    QCOMPARE(gamma->starLabel()->isVisible(), favoriteBefore);

    // A mouse-reason context event at the row's centre, with the matching global position, like
    // the one a right click sends.
    QContextMenuEvent event(QContextMenuEvent::Mouse, gamma->rect().center(),
                            gamma->mapToGlobal(gamma->rect().center()));
    QApplication::sendEvent(gamma, &event);
    // The sidebar keeps the menu it opened, which is how the test reaches it.
    QMenu *menu = sidebar->contextMenu();
    QVERIFY(menu);
    // QTRY_VERIFY waits in case the popup becomes visible only after the event loop runs.
    QTRY_VERIFY(menu->isVisible());
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), menuTitle);
    QCOMPARE(actions[1]->text(), QStringLiteral("Duplicate"));
    // trigger() runs the action without a click; closing the menu afterwards leaves no popup open
    // for the later checks.
    actions[0]->trigger();
    menu->close();

    // Favouriting Gamma leaves the selection on Alpha.
    QCOMPARE(shell.store()->selectedProjectID(), std::optional(state.projects[0].id));
    QCOMPARE(projectNamed(*shell.store(), QStringLiteral("Gamma"))->isFavorite, !favoriteBefore);
    QCOMPARE(rowNames(sidebar), orderAfter);
    // Updated in place: the same row widget, now with or without its star.
    QCOMPARE(sidebar->row(state.projects[2].id), gamma);
    QCOMPARE(gamma->starLabel()->isVisible(), !favoriteBefore);
    // The row that changed is still not the selected one.
    QVERIFY(!gamma->isSelected());
}

// ---------------------------------------------------------------- notice bar

enum class LibrarySetup { clean, recovered, unavailable, failingSave };

// Retry Opening is offered only when nothing could be loaded; Retry Save and Save a Copy are
// offered only when a loaded library has a problem.
void TestMainWindow::noticeBarButtonsFollowTheLibraryState_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("barShown");
    QTest::addColumn<bool>("retryOpening");
    QTest::addColumn<bool>("retrySaveAndCopy");

    QTest::newRow("clean") << int(LibrarySetup::clean) << false << false << false;
    QTest::newRow("recovered from the backup") << int(LibrarySetup::recovered) << true << false << true;
    QTest::newRow("failing save") << int(LibrarySetup::failingSave) << true << false << true;
    QTest::newRow("unavailable") << int(LibrarySetup::unavailable) << true << true << false;
}

void TestMainWindow::noticeBarButtonsFollowTheLibraryState()
{
    QFETCH(int, setup);
    QFETCH(bool, barShown);
    QFETCH(bool, retryOpening);
    QFETCH(bool, retrySaveAndCopy);

    Shell shell;
    const PersistedState state = threeProjects();
    // clean and failingSave start from a valid file. recovered has a damaged main file, with a
    // valid encoded state at the .backup path beside it. unavailable has only the damaged file.
    switch (LibrarySetup(setup)) {
    case LibrarySetup::clean:
    case LibrarySetup::failingSave:
        QVERIFY(shell.writeLibrary(state));
        break;
    case LibrarySetup::recovered:
        QVERIFY(writeFile(shell.url(), "{ damaged"));
        QVERIFY(writeFile(shell.url() + QStringLiteral(".backup"), LibraryFile::encode(state)));
        break;
    case LibrarySetup::unavailable:
        QVERIFY(writeFile(shell.url(), "{ damaged"));
        break;
    }
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    // Saving is broken only after the start has loaded the file; a favourite toggle then makes a
    // change whose save fails. The message may arrive only after the event loop runs, hence
    // QTRY_VERIFY.
    if (LibrarySetup(setup) == LibrarySetup::failingSave) {
        QVERIFY(shell.breakSaving());
        store->toggleFavorite();
        QTRY_VERIFY(store->libraryMessage().has_value());
    }

    NoticeBar *bar = shell.root()->noticeBar();
    // There is no bar in the clean case; every other case shows it with the store's message.
    QCOMPARE(bar->isVisible(), barShown);
    if (!barShown)
        return;
    QCOMPARE(bar->messageLabel()->text(), *store->libraryMessage());
    QCOMPARE(bar->retryOpeningButton()->isVisible(), retryOpening);
    QCOMPARE(bar->retrySaveButton()->isVisible(), retrySaveAndCopy);
    QCOMPARE(bar->saveCopyButton()->isVisible(), retrySaveAndCopy);
    // Show Folder is offered in all three failure cases, and the bar itself stays enabled.
    QVERIFY(bar->showFolderButton()->isVisible());
    QVERIFY(bar->isEnabled());

    // The split view ignores clicks only while the library is unavailable.
    const bool unavailable = LibrarySetup(setup) == LibrarySetup::unavailable;
    QCOMPARE(shell.root()->splitView()->isEnabled(), !unavailable);
    if (unavailable) {
        // Nothing was loaded, so there are no rows to click; the add button is dead too.
        QTest::mouseClick(shell.sidebar()->newProjectButton(), Qt::LeftButton);
        // The store still has no projects after the click, so the button did nothing.
        QVERIFY(store->projects().empty());
    }

    // Show Folder reveals the folder that holds the library file, which the workspace fake
    // records.
    QTest::mouseClick(bar->showFolderButton(), Qt::LeftButton);
    QCOMPARE(shell.workspace.revealed, QStringList{QFileInfo(shell.url()).absolutePath()});
}

void TestMainWindow::retryButtonsRepairTheLibrary()
{
    Shell shell;
    const PersistedState state = threeProjects();
    QVERIFY(writeFile(shell.url(), "{ damaged"));
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    NoticeBar *bar = shell.root()->noticeBar();

    // Retry Opening that fails again keeps the bar with the new failure.
    QTest::mouseClick(bar->retryOpeningButton(), Qt::LeftButton);
    // The file is still damaged, so the store stays unavailable and the bar stays up.
    QVERIFY(store->libraryUnavailable());
    QVERIFY(bar->isVisible());

    // Once the file is readable, Retry Opening loads it and everything comes back.
    QVERIFY(shell.writeLibrary(state));
    QTest::mouseClick(bar->retryOpeningButton(), Qt::LeftButton);
    QVERIFY(!store->libraryUnavailable());
    QVERIFY(!bar->isVisible());
    QVERIFY(shell.root()->splitView()->isEnabled());
    // The loaded projects replace the empty list, in recency order.
    QCOMPARE(rowNames(shell.sidebar()), (QStringList{"Alpha", "Beta", "Gamma"}));

    // A failing save, retried while still failing, then after the file was put back.
    const QByteArray original = readFile(shell.url());
    QVERIFY(shell.breakSaving());
    store->toggleFavorite();
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->retrySaveButton()->isVisible());
    // Kept to show that a retried save which fails again leaves the same message.
    const QString failure = *store->libraryMessage();
    QTest::mouseClick(bar->retrySaveButton(), Qt::LeftButton);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->messageLabel()->text(), failure);

    // With the original bytes restored, a retried save succeeds, the bar hides, and the toggled
    // favourite reaches the file.
    QVERIFY(writeFile(shell.url(), original));
    QTest::mouseClick(bar->retrySaveButton(), Qt::LeftButton);
    QVERIFY(!bar->isVisible());
    QCOMPARE(store->libraryMessage(), std::nullopt);
    // The first project in the file, Alpha, now carries the favourite toggled earlier.
    QVERIFY(LibraryFile::decode(readFile(shell.url())).projects.front().isFavorite);
}

// ---------------------------------------------------------------- toast

enum class SecondToast { none, same, different };

void TestMainWindow::toastLifetime_data()
{
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("shownAfter2500");

    QTest::newRow("one toast") << int(SecondToast::none) << false;
    // Setting the same toast again at about 1.2 s does not restart its life: it is gone by 2.5 s
    // because of the first timer's 2 s.
    QTest::newRow("the same toast again: the first timer removes it") << int(SecondToast::same) << false;
    // A different toast set at about 1.2 s is still shown at 2.5 s, and is gone within about 2 s
    // of its own start.
    QTest::newRow("a different toast: lives its own two seconds") << int(SecondToast::different) << true;
}

void TestMainWindow::toastLifetime()
{
    QFETCH(int, second);
    QFETCH(bool, shownAfter2500);

    Shell shell;
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    ToastView *view = shell.root()->toastView();
    const ToastMessage first{QStringLiteral("Snapshot saved"), QStringLiteral("camera.fill")};
    const ToastMessage other{QStringLiteral("Clipboard captured"), QStringLiteral("doc.on.clipboard")};

    // The clock starts just before the first toast, so the later wait can aim at 2500 ms after it
    // however long the checks in between took.
    QElapsedTimer clock;
    clock.start();
    store->setToast(first);
    QVERIFY(view->isVisible());
    QCOMPARE(view->text(), first.text);
    QCOMPARE(view->symbol(), first.symbol);

    // The toast's lifetime is the subject: these waits are the clock.
    QTest::qWait(1200);
    QCOMPARE(store->toast(), std::optional(first));
    if (SecondToast(second) == SecondToast::same)
        store->setToast(first);
    if (SecondToast(second) == SecondToast::different) {
        store->setToast(other);
        QCOMPARE(view->text(), other.text);
    }

    // Waits for whatever remains of the 2500 ms since the first toast, roughly 1300 ms after the
    // first wait.
    QTest::qWait(int(2500 - clock.elapsed()));
    QCOMPARE(store->toast().has_value(), shownAfter2500);
    if (shownAfter2500)
        QCOMPARE(store->toast(), std::optional(other));
    // A different toast expires within the next 2000 ms; in the other rows the toast is already
    // gone.
    QTRY_COMPARE_WITH_TIMEOUT(store->toast(), std::nullopt, 2000);
    // It slides away and is hidden once out of sight.
    QTRY_VERIFY(!view->isVisible());
}

// ---------------------------------------------------------------- detail header

enum class ButtonSetup { idle, active, restoring };

void TestMainWindow::mainButton_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("enabled");

    // Title, symbol and enabled state of the detail header's main button in each of its three
    // states; a running switch shows no symbol.
    QTest::newRow("another project or none active")
        << int(ButtonSetup::idle) << QStringLiteral("Resume Project") << QStringLiteral("play.fill") << true;
    QTest::newRow("the selected project is active")
        << int(ButtonSetup::active) << QStringLiteral("True Pause") << QStringLiteral("pause.fill") << true;
    QTest::newRow("a switch runs") << int(ButtonSetup::restoring) << QStringLiteral("Switching…") << QString() << false;
}

void TestMainWindow::mainButton()
{
    QFETCH(int, setup);
    QFETCH(QString, title);
    QFETCH(QString, symbol);
    QFETCH(bool, enabled);

    Shell shell;
    // Beta is active in the idle case, so "Resume" is about the selected Alpha, not about anything active.
    const PersistedState state = threeProjects(ButtonSetup(setup) == ButtonSetup::idle ? 1 : 0);
    QVERIFY(shell.writeLibrary(state));
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    // In the restoring case Alpha is active and the switch flag is set by hand, so only the test
    // ends the switch.
    if (ButtonSetup(setup) == ButtonSetup::restoring)
        store->setIsRestoring(true);

    MainActionButton *button = shell.detail()->mainButton();
    QCOMPARE(button->text(), title);
    QCOMPARE(button->symbol(), symbol);
    QCOMPARE(button->isEnabled(), enabled);
    // The progress bar is shown only while a switch runs.
    QCOMPARE(shell.detail()->progressBar()->isVisible(), ButtonSetup(setup) == ButtonSetup::restoring);

    // The same click resumes, pauses or is ignored, depending on the case.
    QTest::mouseClick(button, Qt::LeftButton);
    switch (ButtonSetup(setup)) {
    case ButtonSetup::idle:
        // Idle case: the click resumes Alpha, which takes over from Beta, and the button then
        // offers the pause.
        QTRY_COMPARE(store->activeID(), std::optional(state.projects[0].id));
        QTRY_VERIFY(!store->isRestoring());
        QCOMPARE(button->text(), QStringLiteral("True Pause"));
        break;
    case ButtonSetup::active:
        QTRY_VERIFY(!store->isRestoring());
        QTRY_COMPARE(store->activeID(), std::nullopt);
        // Pausing stores a checkpoint in Alpha's continuity, and Alpha's sidebar status turns to
        // "Paused · ".
        QVERIFY(store->selectedProject()->continuity->checkpoint.has_value());
        QCOMPARE(button->text(), QStringLiteral("Resume Project"));
        QVERIFY(
            shell.sidebar()->row(state.projects[0].id)->statusLabel()->text().startsWith(QStringLiteral("Paused · ")));
        break;
    case ButtonSetup::restoring:
        QTest::qWait(100); // the restore must not end by itself
        // The disabled button ignored the click: Alpha is still active, and the switch is still
        // marked as running.
        QCOMPARE(store->activeID(), std::optional(state.projects[0].id));
        QVERIFY(store->isRestoring());
        // Clearing the flag by hand brings back the pause title and hides the bar at once.
        store->setIsRestoring(false);
        QCOMPARE(button->text(), QStringLiteral("True Pause"));
        QVERIFY(!shell.detail()->progressBar()->isVisible());
        break;
    }
}

void TestMainWindow::progressBarFollowsTheRestore()
{
    Shell shell;
    QVERIFY(shell.writeLibrary(threeProjects()));
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    ProjectDetailView *detail = shell.detail();
    QWidget *bar = detail->progressBar();

    store->setIsRestoring(true);
    // At progress 0 the bar is shown at its fixed height with zero width.
    store->setRestoreProgress(0);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->height(), ProjectDetailView::progressHeight);
    QCOMPARE(bar->width(), 0);

    // Progress 0.5 gives half the header's width, within a pixel for rounding; QTRY lets the width
    // settle over event-loop turns.
    store->setRestoreProgress(0.5);
    const int headerWidth = detail->width();
    QTRY_VERIFY(qAbs(bar->width() - headerWidth / 2) <= 1);
    store->setRestoreProgress(1);
    QTRY_VERIFY(qAbs(bar->width() - headerWidth) <= 1);
    // Along the bottom edge of the header, above the chips.
    QVERIFY(bar->geometry().bottom() < detail->chipBar()->mapTo(detail, QPoint(0, 0)).y());

    // The bar hides as soon as the switch ends.
    store->setIsRestoring(false);
    QVERIFY(!bar->isVisible());
}

// Each kind of outside edit, paired in the data with the text it should make a view show.
enum class Follow { rename, folderCount, focusNote, missingFolder, activeElsewhere, folderSection };

void TestMainWindow::viewsFollowAnEditOfWhatTheyShow_data()
{
    QTest::addColumn<Follow>("edit");
    QTest::addColumn<ProjectSection>("section");
    QTest::addColumn<QString>("expected");

    // Two-part checks join the header and sidebar texts with '|'.
    QTest::newRow("rename: header and sidebar") << Follow::rename << ProjectSection::overview << "Renamed|Renamed";
    // One folder shows both in Alpha's sidebar count and in the overview's first metric card.
    QTest::newRow("folder added: sidebar count and overview metric")
        << Follow::folderCount << ProjectSection::overview << "1|1";
    QTest::newRow("focus note set elsewhere") << Follow::focusNote << ProjectSection::overview << "from the panel";
    // One missing folder offers exactly one Reconnect button.
    QTest::newRow("missing folder: reconnect offered") << Follow::missingFolder << ProjectSection::overview << "1";
    // Beta's status line combines "Active · " with Beta's subtitle.
    QTest::newRow("another project active: its sidebar status")
        << Follow::activeElsewhere << ProjectSection::overview << "Active · Beta notes";
    // The folders section's subtitle counts its items in words.
    QTest::newRow("folder added: folders section")
        << Follow::folderSection << ProjectSection::folders << "1 saved item";
}

// Edits made by other screens (the quick panel, a session) reach every view that shows them.
void TestMainWindow::viewsFollowAnEditOfWhatTheyShow()
{
    QFETCH(Follow, edit);
    QFETCH(ProjectSection, section);
    QFETCH(QString, expected);
    Shell shell;
    const PersistedState state = threeProjects();
    QVERIFY(shell.writeLibrary(state));
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    ProjectDetailView *detail = shell.detail();
    // The section is chosen before the edit, so the view under test is current when the edit
    // happens.
    store->setSelectedSection(section);
    // The overview view is fetched whatever section is shown; the cases that read it have selected
    // the overview.
    auto *overview = static_cast<OverviewView *>(detail->sectionView(ProjectSection::overview));
    const QUuid alpha = state.projects[0].id;
    const QUuid beta = state.projects[1].id;
    // Appends a folder with a fresh id to Alpha through updateProject, the same store call the
    // other edits use.
    const auto addFolder = [&](const QString &path) {
        store->updateProject(alpha, [&](Project &project) {
            project.folders.push_back({Uuid::fresh(), QStringLiteral("Sources"), path, QStringLiteral("folder.fill")});
        });
    };

    QString shown;
    switch (edit) {
    case Follow::rename:
        store->updateProject(alpha, [](Project &project) { project.name = QStringLiteral("Renamed"); });
        shown = detail->nameLabel()->text() + u'|' + shell.sidebar()->row(alpha)->nameLabel()->text();
        break;
    case Follow::folderCount:
        // The data home exists, so the folder counts as present.
        addFolder(shell.home.dataHome());
        shown = shell.sidebar()->row(alpha)->countLabel()->text() + u'|' + overview->metricCards().front()->value();
        break;
    case Follow::focusNote:
        store->updateProject(alpha, [](Project &project) { project.focusNote = QStringLiteral("from the panel"); });
        shown = overview->resumeCard()->focusField()->text();
        break;
    case Follow::missingFolder: {
        // A path under the data home that was never created, so the folder is missing and the
        // resume card offers a repair.
        addFolder(shell.home.dataHome() + QStringLiteral("/gone"));
        QVERIFY(overview->resumeCard()->repairSlot()->isVisible());
        int reconnects = 0;
        // Counts the repair slot's buttons titled "Reconnect Folder…".
        for (QPushButton *button : overview->resumeCard()->repairSlot()->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Reconnect Folder…"))
                ++reconnects;
        }
        shown = QString::number(reconnects);
        break;
    }
    case Follow::activeElsewhere:
        // Only Beta's session is edited; Alpha stays selected.
        store->editSession(beta, [](Continuity &continuity) { continuity.active = true; });
        shown = shell.sidebar()->row(beta)->statusLabel()->text();
        break;
    case Follow::folderSection:
        addFolder(shell.home.dataHome());
        // The folders case selected the folders section, so the current view is a collection view.
        shown =
            static_cast<CollectionSectionView *>(detail->currentSectionView())->sectionTitle()->subtitleLabel()->text();
        break;
    }
    QCOMPARE(shown, expected);
}

void TestMainWindow::headerAndChipsFollowTheStore()
{
    Shell shell;
    const PersistedState state = threeProjects();
    QVERIFY(shell.writeLibrary(state));
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    ProjectDetailView *detail = shell.detail();
    QCOMPARE(detail->nameLabel()->text(), QStringLiteral("Alpha"));
    QCOMPARE(detail->subtitleLabel()->text(), QStringLiteral("Alpha notes"));
    // Alpha starts without a star.
    QVERIFY(!detail->starLabel()->isVisible());

    // The project menu's favourites item flips with the project and moves nothing else.
    QCOMPARE(detail->favoriteAction()->text(), QStringLiteral("Add to Favorites"));
    // The project menu's favourite action works on the selected project.
    detail->favoriteAction()->trigger();
    QVERIFY(store->selectedProject()->isFavorite);
    QVERIFY(detail->starLabel()->isVisible());
    QCOMPARE(detail->favoriteAction()->text(), QStringLiteral("Remove from Favorites"));

    // A rename made in the store reaches the header and the sidebar at once.
    store->updateProject(state.projects[0].id, [](Project &project) { project.name = QStringLiteral("Renamed"); });
    QCOMPARE(detail->nameLabel()->text(), QStringLiteral("Renamed"));
    QCOMPARE(shell.sidebar()->row(state.projects[0].id)->nameLabel()->text(), QStringLiteral("Renamed"));

    // Snapshot and Duplicate reach the store.
    QTest::mouseClick(detail->snapshotButton(), Qt::LeftButton);
    // The snapshot is added to the selected project, Alpha.
    QCOMPARE(store->selectedProject()->snapshots.size(), size_t(1));
    detail->duplicateAction()->trigger();
    // Duplicate adds a fourth project.
    QCOMPARE(store->projects().size(), size_t(4));

    // One chip per section; pressing one selects it, and a section chosen elsewhere is shown checked.
    const std::vector<SectionChip *> &chips = detail->chipBar()->chips();
    // There is one chip for each section in Sections::allCases().
    QCOMPARE(int(chips.size()), Sections::allCases().size());
    for (SectionChip *chip : chips) {
        // Each click selects the chip's section in the store and checks that chip.
        QTest::mouseClick(chip, Qt::LeftButton);
        QCOMPARE(store->selectedSection(), chip->section());
        QVERIFY(chip->isChecked());
    }
    // A section set in the store checks only its own chip.
    store->setSelectedSection(ProjectSection::tabs);
    for (SectionChip *chip : chips)
        QCOMPARE(chip->isChecked(), chip->section() == ProjectSection::tabs);

    // "Edit Project…" opens the project editor over this window.
    QVERIFY(!shell.root()->projectEditor());
    detail->editAction()->trigger();
    QVERIFY(shell.root()->projectEditor());
    QVERIFY(shell.root()->projectEditor()->isVisible());
    shell.root()->projectEditor()->close();

    // Without a selection the empty state takes the detail's place.
    store->setSelectedProjectID(std::nullopt);
    // Clearing the selection hides the detail and shows the empty state.
    QVERIFY(shell.root()->emptyState()->isVisible());
    QVERIFY(!detail->isVisible());
}

// ---------------------------------------------------------------- menus

void TestMainWindow::pauseMenuItemFollowsTheStore_data()
{
    QTest::addColumn<int>("activeIndex");
    QTest::addColumn<int>("selectedIndex"); // -1: an id no project has
    QTest::addColumn<bool>("restoring");
    QTest::addColumn<bool>("pauseEnabled");

    // The selection is an id no project has, so there is no selected project to pause.
    QTest::newRow("nothing selected") << 0 << -1 << false << false;
    QTest::newRow("nothing active") << -1 << 0 << false << false;
    // Alpha is active but Beta is selected; pausing applies to the selected project, so it is off.
    QTest::newRow("another project is active") << 0 << 1 << false << false;
    QTest::newRow("the selected project is active") << 0 << 0 << false << true;
    // Even the active, selected project cannot be paused while a switch runs.
    QTest::newRow("the selected project is active, a switch runs") << 0 << 0 << true << false;
}

void TestMainWindow::pauseMenuItemFollowsTheStore()
{
    QFETCH(int, activeIndex);
    QFETCH(int, selectedIndex);
    QFETCH(bool, restoring);
    QFETCH(bool, pauseEnabled);

    Shell shell;
    PersistedState state = threeProjects(activeIndex);
    // A fresh id matches no project in the file, which leaves the store with no selected project.
    state.selectedProjectID = selectedIndex < 0 ? Uuid::fresh() : state.projects[size_t(selectedIndex)].id;
    QVERIFY(shell.writeLibrary(state));
    QVERIFY(shell.startShown());
    if (restoring)
        shell.store()->setIsRestoring(true);

    const WorkspaceActions *actions = shell.app->commands()->workspace();
    // Only pause depends on the selection and the switch state; restore, capture and update checks
    // stay enabled in every row.
    QCOMPARE(actions->pause()->isEnabled(), pauseEnabled);
    QVERIFY(actions->restore()->isEnabled());
    QVERIFY(actions->captureClipboard()->isEnabled());
    QVERIFY(actions->checkForUpdates()->isEnabled());

    // The main window's menu bar carries them under "Project".
    QMenu *project = nullptr;
    // Finds the menu-bar entry titled "Project"; its submenu carries the workspace actions.
    for (QAction *menu : shell.window()->menuBar()->actions()) {
        if (menu->text() == QStringLiteral("Project"))
            project = menu->menu();
    }
    QVERIFY(project);
    QVERIFY(project->actions().contains(actions->pause()));
    QVERIFY(project->actions().contains(actions->restore()));

    // The offscreen platform has no tray, so the companion panel is reached from the same menu.
    QVERIFY(!shell.app->companion()->trayAvailable());
    // Looks up the panel entry by its title among the Project menu's actions.
    QAction *companion = nullptr;
    for (QAction *entry : project->actions()) {
        if (entry->text() == QStringLiteral("Show Companion Panel"))
            companion = entry;
    }
    QVERIFY(companion);
    // Triggering the entry shows the companion panel, which is hidden again afterwards.
    companion->trigger();
    QTRY_VERIFY(shell.app->companion()->panel()->isVisible());
    shell.app->companion()->panel()->hide();
}

void TestMainWindow::pauseShortcutOnlyWhenAllowed()
{
    Shell shell;
    // Alpha is active while Beta is selected.
    PersistedState state = threeProjects(0);
    state.selectedProjectID = state.projects[1].id;
    QVERIFY(shell.writeLibrary(state));
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    WorkspaceWindow *window = shell.window();

    // Beta is selected while Alpha runs: the shortcut must not pause anything.
    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::qWait(100); // time for a pause that must not come
    QCOMPARE(store->activeID(), std::optional(state.projects[0].id));

    // Selecting Alpha (no click rule involved) turns the shortcut on at once.
    store->setSelectedProjectID(state.projects[0].id);
    // The same Ctrl+Shift+P, now with the active project selected, pauses it.
    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(store->activeID(), std::nullopt);
    QTRY_VERIFY(!store->isRestoring());

    // ⇧⌘R resumes the selected project again.
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+R resumes Alpha, the selected project.
    QTRY_COMPARE(store->activeID(), std::optional(state.projects[0].id));
}

// Commands reachable from the menu bar, stored as an int in the data columns.
enum class Command { newWindow, newBlankProject, saveSnapshot, captureClipboard, checkForUpdates, settings };

void TestMainWindow::menuCommandsReachTheStore_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("menu");

    // Each row pairs a command with the title of the menu expected to hold it.
    QTest::newRow("New Window") << int(Command::newWindow) << QStringLiteral("File");
    QTest::newRow("New Blank Project") << int(Command::newBlankProject) << QStringLiteral("File");
    QTest::newRow("Save Workspace Snapshot") << int(Command::saveSnapshot) << QStringLiteral("File");
    QTest::newRow("Settings") << int(Command::settings) << QStringLiteral("File");
    QTest::newRow("Capture Clipboard") << int(Command::captureClipboard) << QStringLiteral("Project");
    QTest::newRow("Check for Updates") << int(Command::checkForUpdates) << QStringLiteral("Project");
}

void TestMainWindow::menuCommandsReachTheStore()
{
    QFETCH(int, command);
    QFETCH(QString, menu);

    Shell shell;
    QVERIFY(shell.writeLibrary(threeProjects()));
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    const CorvaneCommands *commands = shell.app->commands();
    // Clipboard text for the capture command; the other commands ignore it.
    shell.pasteboard.put(QStringLiteral("npm run dev"));

    QAction *action = nullptr;
    switch (Command(command)) {
    case Command::newWindow:
        action = commands->newWindow();
        break;
    case Command::newBlankProject:
        action = commands->newBlankProject();
        break;
    case Command::saveSnapshot:
        action = commands->saveSnapshot();
        break;
    case Command::settings:
        action = commands->settings();
        break;
    case Command::captureClipboard:
        action = commands->workspace()->captureClipboard();
        break;
    case Command::checkForUpdates:
        action = commands->workspace()->checkForUpdates();
        break;
    }
    // Reached from the window's own menu bar, under the menu it belongs to.
    QMenu *owner = nullptr;
    // Scans every top-level menu for the action; a command found in two menus reports the later
    // one.
    for (QAction *entry : shell.window()->menuBar()->actions()) {
        if (entry->menu() && entry->menu()->actions().contains(action))
            owner = entry->menu();
    }
    QVERIFY(owner);
    QCOMPARE(owner->title(), menu);
    QVERIFY(action->isEnabled());
    action->trigger();

    switch (Command(command)) {
    case Command::newWindow:
        // A second window opens and is shown.
        QCOMPARE(shell.app->windows().size(), 2);
        QVERIFY(shell.app->windows().back()->isVisible());
        break;
    case Command::newBlankProject:
        QCOMPARE(store->projects().size(), size_t(4));
        // The new project also gets a sidebar row.
        QCOMPARE(shell.sidebar()->rows().size(), size_t(4));
        break;
    case Command::saveSnapshot:
        QCOMPARE(store->selectedProject()->snapshots.size(), size_t(1));
        break;
    case Command::settings:
        QVERIFY(shell.app->settingsWindow());
        QVERIFY(shell.app->settingsWindow()->isVisible());
        break;
    case Command::captureClipboard:
        // The clipboard text becomes one clip on the selected project.
        QCOMPARE(store->selectedProject()->clips.size(), size_t(1));
        QCOMPARE(store->selectedProject()->clips.front().text, QStringLiteral("npm run dev"));
        break;
    case Command::checkForUpdates:
        // With no update feed configured, the check answers with an alert, which the Shell
        // records.
        QCOMPARE(shell.updateAlerts,
                 QStringList{QStringLiteral("Updates unavailable|This build has no configured update feed.")});
        break;
    }
}

void TestMainWindow::sectionShortcutsShowTheirView()
{
    Shell shell;
    QVERIFY(shell.writeLibrary(threeProjects()));
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    ProjectDetailView *detail = shell.detail();

    // Ctrl+1 selects the first section, Ctrl+2 the second and so on, by adding the index to
    // Qt::Key_1.
    const QList<ProjectSection> sections = Sections::allCases();
    // Counting down from the last section makes each press a change from the section shown before
    // it.
    for (int index = int(sections.size()) - 1; index >= 0; --index) {
        QTest::keyClick(shell.window(), Qt::Key(Qt::Key_1 + index), Qt::ControlModifier);
        QCOMPARE(store->selectedSection(), sections[index]);
        // The current view is the section's own view, and it is visible.
        QCOMPARE(detail->currentSectionView(), detail->sectionView(sections[index]));
        QVERIFY(detail->currentSectionView()->isVisible());
    }
    // Each section keeps its one view.
    QCOMPARE(detail->sectionView(ProjectSection::folders), detail->sectionView(ProjectSection::folders));
    // Different sections have different views.
    QVERIFY(detail->sectionView(ProjectSection::folders) != detail->sectionView(ProjectSection::tabs));
}

void TestMainWindow::itemLifecycleThroughTheWindow_data()
{
    QTest::addColumn<AddItemKind>("kind");
    QTest::addColumn<ProjectSection>("section");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    // "{dir}" is a fresh folder holding "site/" and "notes.pdf".
    QTest::newRow("folder") << AddItemKind::folder << ProjectSection::folders << QStringLiteral("{dir}/site")
                            << QStringLiteral("{dir}/site");
    QTest::newRow("browser tab") << AddItemKind::link << ProjectSection::tabs << QStringLiteral("example.org/docs")
                                 << QStringLiteral("https://example.org/docs");
    // A command is stored exactly as typed.
    QTest::newRow("command") << AddItemKind::command << ProjectSection::commands << QStringLiteral("make check")
                             << QStringLiteral("make check");
    QTest::newRow("document") << AddItemKind::document << ProjectSection::documents << QStringLiteral("{dir}/notes.pdf")
                              << QStringLiteral("{dir}/notes.pdf");
}

// Added from the project menu, shown in its section, renamed, opened and removed, each step in the
// library file.
void TestMainWindow::itemLifecycleThroughTheWindow()
{
    QFETCH(AddItemKind, kind);
    QFETCH(ProjectSection, section);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // A fresh folder for each row, removed when `files` goes out of scope.
    QTemporaryDir files;
    QVERIFY(QDir(files.path()).mkdir(QStringLiteral("site")));
    // A real file, so the document path points at something that exists.
    QVERIFY(writeFile(files.filePath(QStringLiteral("notes.pdf")), "%PDF-1.4\n"));
    // The {dir} placeholder in both columns becomes the temporary folder's path.
    typed.replace(QStringLiteral("{dir}"), files.path());
    stored.replace(QStringLiteral("{dir}"), files.path());

    Shell shell;
    QVERIFY(shell.writeLibrary(threeProjects()));
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    ProjectDetailView *detail = shell.detail();
    // The selected project, Alpha, receives every item.
    const QUuid projectID = *store->selectedProjectID();
    // Flushes the store and reads the project back from the library file, so each check is against
    // what was written. Returns nullopt when the flush fails or the project is absent.
    const auto saved = [&]() -> std::optional<Project> {
        if (!store->flush())
            return std::nullopt;
        const PersistedState state = LibraryFile::decode(readFile(shell.url()));
        for (const Project &project : state.projects) {
            if (project.id == projectID)
                return project;
        }
        return std::nullopt;
    };
    // Flattens the items of the row's kind into pairs of id and "title|value", so one comparison
    // works for all four kinds.
    const auto itemsOf = [&](const Project &project) -> std::vector<std::pair<QUuid, QString>> {
        std::vector<std::pair<QUuid, QString>> items;
        switch (kind) {
        case AddItemKind::folder:
            for (const FolderItem &item : project.folders)
                items.emplace_back(item.id, item.name + QLatin1Char('|') + item.path);
            break;
        case AddItemKind::link:
            for (const LinkItem &item : project.links)
                items.emplace_back(item.id, item.title + QLatin1Char('|') + item.url);
            break;
        case AddItemKind::command:
            for (const CommandItem &item : project.commands)
                items.emplace_back(item.id, item.title + QLatin1Char('|') + item.command);
            break;
        case AddItemKind::document:
            for (const DocumentItem &item : project.documents)
                items.emplace_back(item.id, item.name + QLatin1Char('|') + item.path);
            break;
        }
        return items;
    };

    // Add through the project menu's entry for the kind.
    QAction *add = detail->addActions().at(int(AddItemKinds::allCases().indexOf(kind)));
    // The add actions follow the order of AddItemKinds::allCases(), each titled "Add <kind>…".
    QCOMPARE(add->text(), QStringLiteral("Add %1…").arg(AddItemKinds::title(kind)));
    add->trigger();
    // A QPointer turns null when the sheet is destroyed, which is how the waits below see it
    // close.
    QPointer<AddItemView> sheet = detail->itemEditor();
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    QCOMPARE(sheet->kind(), kind);
    QTest::keyClicks(sheet->titleField(), QStringLiteral("Item"));
    QTest::keyClicks(sheet->valueField(), typed);
    // Return in the value field submits the sheet.
    QTest::keyClick(sheet->valueField(), Qt::Key_Return);
    QTRY_VERIFY(!sheet);
    // Adding an item shows a "<kind> added" toast.
    QCOMPARE(store->toast()->text, QStringLiteral("%1 added").arg(AddItemKinds::title(kind)));
    std::optional<Project> project = saved();
    QVERIFY(project);
    QCOMPARE(itemsOf(*project).size(), size_t(1));
    // The new item's id, used to find its card and to check that the rename keeps it.
    const QUuid itemID = itemsOf(*project).front().first;
    QCOMPARE(itemsOf(*project).front().second, QStringLiteral("Item|") + stored);

    // Its section shows a card for it; the card's Edit… opens the editor on it.
    store->setSelectedSection(section);
    // qobject_cast gives null if the current section is not a collection view.
    auto *view = qobject_cast<CollectionSectionView *>(detail->currentSectionView());
    QVERIFY(view);
    QCOMPARE(view->kind(), kind);
    ResourceCard *card = nullptr;
    // The card is looked up with a wait, because it may appear only after the view refreshes.
    QTRY_VERIFY((card = view->cardFor(itemID)));
    // Emitting editRequested directly opens the editor without going through a menu.
    emit card->editRequested();
    sheet = detail->itemEditor();
    QVERIFY(sheet);
    QVERIFY(sheet->isEditing());
    // Selecting the old title lets the typed text replace it.
    sheet->titleField()->selectAll();
    QTest::keyClicks(sheet->titleField(), QStringLiteral("Renamed"));
    QTest::keyClick(sheet->titleField(), Qt::Key_Return);
    QTRY_VERIFY(!sheet);
    project = saved();
    QVERIFY(project);
    // The same id, a new title and the same stored value.
    QCOMPARE(itemsOf(*project).front(), std::make_pair(itemID, QStringLiteral("Renamed|") + stored));

    // Open goes through the session; without a window driver it reaches the desktop (a command
    // asks first).
    shell.prompts.runCommands = false;
    // The card is fetched again instead of reusing the earlier pointer.
    QTRY_VERIFY((card = view->cardFor(itemID)));
    QTest::mouseClick(card->openButton(), Qt::LeftButton);
    // Each kind lands in its own fake list: opened folders, opened URLs, confirmed command lines
    // or opened files.
    switch (kind) {
    case AddItemKind::folder:
        QTRY_COMPARE(shell.workspace.openedFolders, QStringList{stored});
        break;
    case AddItemKind::link:
        QTRY_COMPARE(shell.workspace.openedURLs, QList<QUrl>{QUrl(stored)});
        break;
    case AddItemKind::command:
        QTRY_COMPARE(shell.prompts.confirmedCommandLines, QStringList{stored});
        break;
    case AddItemKind::document:
        QTRY_COMPARE(shell.workspace.openedFiles, QStringList{stored});
        break;
    }
    // The delete waits until the open has finished restoring.
    QTRY_VERIFY(!store->isRestoring());

    // Delete on the focused card removes it.
    QTRY_VERIFY((card = view->cardFor(itemID)));
    // The card needs focus for the Delete key to reach it.
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key_Delete);
    // The file no longer holds any item of this kind.
    project = saved();
    QVERIFY(project);
    QVERIFY(itemsOf(*project).empty());
    // With its only card gone, the section shows its empty panel.
    QTRY_VERIFY(view->emptyPanel()->isVisible());
}

void TestMainWindow::resumingALearningProjectScansIt()
{
    Shell shell;
    PersistedState state = threeProjects();
    // The project is in learning mode but not active, so the resume below is what starts the scan.
    Continuity learning;
    learning.learning = true;
    state.projects[0].continuity = learning;
    QVERIFY(shell.writeLibrary(state));
    Suggestion page;
    // A front-window tab whose title contains the project's name.
    page.kind = Suggestion::Kind::tab;
    page.value = QStringLiteral("https://alpha.example/docs");
    page.title = QStringLiteral("Alpha docs");
    shell.frontWindows = {page};
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    const QUuid alpha = state.projects[0].id;
    // Alpha is the stored selection, so the main button acts on Alpha.
    QCOMPARE(*store->selectedProjectID(), alpha);
    // The overview's suggestion card works on the application's learning.
    auto *overview = qobject_cast<OverviewView *>(shell.detail()->sectionView(ProjectSection::overview));
    QVERIFY(overview && overview->autoShelf());

    // The main button resumes Alpha.
    QTest::mouseClick(shell.detail()->mainButton(), Qt::LeftButton);
    QTRY_VERIFY(store->activeID() == alpha && !store->isRestoring());
    // The scan starts once the resume is over and reviews what the front windows show.
    QTRY_VERIFY(store->scanFeedback().count(alpha));
    // The front windows were read exactly once, by the scan.
    QCOMPARE(shell.frontWindowReads, 1);
    const std::optional<Project> project = projectNamed(*store, QStringLiteral("Alpha"));
    QVERIFY(project && project->continuity);
    QCOMPARE(project->continuity->suggestions.size(), size_t(1));
    QCOMPARE(project->continuity->suggestions.front().value, page.value);
    // The single suggestion is the tab, kept because it matches the project's name.
    QCOMPARE(project->continuity->suggestions.front().reason, QStringLiteral("Matches the project name"));
    // The scan has finished.
    QVERIFY(!store->scanningProject());
}

enum class ShelfTrigger { sidebarButton, emptyStateButton, fileMenu };

void TestMainWindow::makeShelfFromWhatIsOpen_data()
{
    QTest::addColumn<ShelfTrigger>("trigger");
    QTest::addColumn<bool>("restoring");

    QTest::newRow("sidebar button") << ShelfTrigger::sidebarButton << false;
    QTest::newRow("empty state button") << ShelfTrigger::emptyStateButton << false;
    QTest::newRow("File menu") << ShelfTrigger::fileMenu << false;
    // During a switch only the sidebar button is tried, and it is disabled then.
    QTest::newRow("sidebar button during a switch") << ShelfTrigger::sidebarButton << true;
}

void TestMainWindow::makeShelfFromWhatIsOpen()
{
    QFETCH(ShelfTrigger, trigger);
    QFETCH(bool, restoring);

    Shell shell;
    QVERIFY(shell.writeLibrary(threeProjects()));
    Suggestion site;
    // A folder in the front windows; it becomes the new shelf's name and its only folder.
    site.kind = Suggestion::Kind::folder;
    site.value = QStringLiteral("/srv/site");
    site.title = QStringLiteral("site");
    shell.frontWindows = {site};
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    // Set in every row, and false where no switch runs.
    store->setIsRestoring(restoring);

    switch (trigger) {
    case ShelfTrigger::sidebarButton: {
        QPushButton *button = shell.sidebar()->makeShelfButton();
        QVERIFY(button->isVisible());
        // The button is disabled during a switch, so the click that follows does nothing.
        QCOMPARE(button->isEnabled(), !restoring);
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    case ShelfTrigger::emptyStateButton: {
        // Clearing the selection brings up the empty state, which has its own make-shelf button.
        store->setSelectedProjectID(std::nullopt);
        // The button is found by its object name.
        QPushButton *button = shell.root()->emptyState()->findChild<QPushButton *>(QStringLiteral("emptyAction"));
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("Make a shelf from what’s open"));
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    case ShelfTrigger::fileMenu:
        // The File menu command carries Ctrl+Shift+N.
        QCOMPARE(shell.app->commands()->makeShelf()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
        shell.app->commands()->makeShelf()->trigger();
        break;
    }

    QuickPanelWindows *panel = shell.app->quickPanelWindows();
    // During a switch no panel screen opens and no project is added.
    if (restoring) {
        QVERIFY(!panel->visibleScreen());
        QCOMPARE(store->projects().size(), size_t(3));
        return;
    }
    // The review reads the front windows, then offers the folder under its name.
    QCOMPARE(panel->visibleScreen(), std::optional(QuickPanelPresenter::Screen::captureReview));
    auto *review = qobject_cast<CaptureReviewView *>(panel->screen());
    QVERIFY(review);
    QCOMPARE(panel->window()->windowTitle(), QStringLiteral("Make a shelf from what’s open"));
    // The name is checked only after the review has finished reading the front windows.
    QTRY_VERIFY(!review->isReading());
    QCOMPARE(review->nameField()->text(), QStringLiteral("site"));
    QTest::mouseClick(review->createButton(), Qt::LeftButton);

    // Creating the shelf closes the panel's window and selects the new shelf, which is the fourth
    // project.
    QTRY_VERIFY(!panel->window());
    QCOMPARE(store->projects().size(), size_t(4));
    const Project *shelf = store->selectedProject();
    QVERIFY(shelf);
    QCOMPARE(shelf->name, QStringLiteral("site"));
    QCOMPARE(shelf->folders.size(), size_t(1));
    QCOMPARE(shelf->folders.front().path, QStringLiteral("/srv/site"));
    QCOMPARE(shell.detail()->isVisible(), true);
}

void TestMainWindow::surfacesAreDisabledWhileTheLibraryIsUnavailable()
{
    Shell shell;
    QVERIFY(writeFile(shell.url(), "{ damaged"));
    QVERIFY(shell.startShown());
    // Settings is opened so that its window exists to be checked.
    shell.app->openSettings();
    SettingsWindow *settings = shell.app->settingsWindow();
    QWidget *panel = shell.app->companion()->panel();
    // Both the settings window and the companion panel are disabled while nothing could be loaded.
    QVERIFY(!settings->isEnabled());
    QVERIFY(!panel->isEnabled());

    QVERIFY(shell.writeLibrary(threeProjects()));
    // After a valid library is written, one retry enables them again, along with the split view.
    QTest::mouseClick(shell.root()->noticeBar()->retryOpeningButton(), Qt::LeftButton);
    QVERIFY(settings->isEnabled());
    QVERIFY(panel->isEnabled());
    QVERIFY(shell.root()->splitView()->isEnabled());
}

// ---------------------------------------------------------------- deleting

enum class DeleteTrigger { deleteKey, detailMenu };
// How the test answers the confirmation: with its Delete button, with its Cancel button, or with
// Escape.
enum class DeleteAnswer { remove, cancel, escape };

void TestMainWindow::deleteConfirmation_data()
{
    QTest::addColumn<int>("trigger");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");

    // Only a Delete answer removes the project.
    QTest::newRow("Delete key, Delete") << int(DeleteTrigger::deleteKey) << int(DeleteAnswer::remove) << true;
    QTest::newRow("Delete key, Cancel") << int(DeleteTrigger::deleteKey) << int(DeleteAnswer::cancel) << false;
    QTest::newRow("menu, Delete") << int(DeleteTrigger::detailMenu) << int(DeleteAnswer::remove) << true;
    QTest::newRow("menu, Escape") << int(DeleteTrigger::detailMenu) << int(DeleteAnswer::escape) << false;
}

void TestMainWindow::deleteConfirmation()
{
    QFETCH(int, trigger);
    QFETCH(int, answer);
    QFETCH(bool, deleted);

    Shell shell;
    const PersistedState state = threeProjects();
    QVERIFY(shell.writeLibrary(state));
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    RootView *root = shell.root();

    if (DeleteTrigger(trigger) == DeleteTrigger::deleteKey) {
        // On a row that is not the selected one the key does nothing.
        ProjectSidebarRow *other = shell.sidebar()->row(state.projects[1].id);
        other->setFocus();
        QTest::keyClick(other, Qt::Key_Delete);
        // Delete on a row that is not selected opens no confirmation.
        QVERIFY(!root->deleteConfirmation());

        ProjectSidebarRow *selected = shell.sidebar()->row(state.projects[0].id);
        selected->setFocus();
        // Delete on the focused, selected row asks to delete Alpha.
        QTest::keyClick(selected, Qt::Key_Delete);
    } else {
        shell.detail()->deleteAction()->trigger();
    }

    // The root view keeps the open confirmation, and drops it once it is answered.
    QMessageBox *box = root->deleteConfirmation();
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->text(), QStringLiteral("Delete this project?"));
    QCOMPARE(box->informativeText(),
             QStringLiteral("This removes the shelf and its saved context. Your original files are not changed."));
    QVERIFY(buttonTitled(box, QStringLiteral("Cancel")));
    switch (DeleteAnswer(answer)) {
    case DeleteAnswer::remove:
        buttonTitled(box, QStringLiteral("Delete"))->click();
        break;
    case DeleteAnswer::cancel:
        buttonTitled(box, QStringLiteral("Cancel"))->click();
        break;
    case DeleteAnswer::escape:
        // Escape dismisses the box, as Cancel does.
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    }
    QTRY_VERIFY(!root->deleteConfirmation());

    QCOMPARE(projectNamed(*store, QStringLiteral("Alpha")).has_value(), !deleted);
    // A deletion leaves two projects and removes Alpha's row; any other answer keeps all three.
    QCOMPARE(store->projects().size(), deleted ? size_t(2) : size_t(3));
    QCOMPARE(shell.sidebar()->row(state.projects[0].id) != nullptr, !deleted);
}

// ---------------------------------------------------------------- quitting

enum class QuitPath { menu, lastWindow, companion, quitEvent };

// Each of the four ways to quit gets three rows. The choice in a saved row is never used, because
// no question is asked there.
void TestMainWindow::quitPaths_data()
{
    QTest::addColumn<int>("path");
    QTest::addColumn<bool>("savingFails");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("ends");

    const int keep = int(UserPrompts::QuitChoice::keepWorking);
    const int quit = int(UserPrompts::QuitChoice::quitWithoutSaving);
    const std::pair<const char *, QuitPath> paths[] = {{"menu", QuitPath::menu},
                                                       {"last window", QuitPath::lastWindow},
                                                       {"companion", QuitPath::companion},
                                                       {"quit event", QuitPath::quitEvent}};
    for (const auto &[name, path] : paths) {
        // addRow formats the path's name into the row name.
        QTest::addRow("%s, saved", name) << int(path) << false << keep << true;
        QTest::addRow("%s, save fails, keep working", name) << int(path) << true << keep << false;
        QTest::addRow("%s, save fails, quit anyway", name) << int(path) << true << quit << true;
    }
}

void TestMainWindow::quitPaths()
{
    QFETCH(int, path);
    QFETCH(bool, savingFails);
    QFETCH(int, choice);
    QFETCH(bool, ends);

    Shell shell;
    // The fake prompt's preset answer, used only when a question comes.
    shell.prompts.quitChoice = UserPrompts::QuitChoice(choice);
    QVERIFY(shell.writeLibrary(threeProjects()));
    QVERIFY(shell.startShown());
    AppStore *store = shell.store();
    // Saving is broken before the change, so quitting meets an unsaved change that cannot be
    // written.
    if (savingFails)
        QVERIFY(shell.breakSaving());
    // A favourite toggle gives the store a change to save on the way out.
    store->toggleFavorite();
    // The file bytes before quitting, to show that a failed save leaves them as they were.
    const QByteArray before = readFile(shell.url());
    // A QPointer lets the checks below see whether the window survived.
    QPointer<WorkspaceWindow> window = shell.window();

    switch (QuitPath(path)) {
    case QuitPath::menu:
        shell.app->commands()->quit()->trigger();
        break;
    case QuitPath::lastWindow:
        window->close();
        break;
    case QuitPath::companion:
        shell.app->companion()->quitButton()->click();
        break;
    case QuitPath::quitEvent: {
        // A Quit event sent straight to the application object.
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        break;
    }
    }
    // Lets queued work from the quit run before the checks.
    QCoreApplication::processEvents();

    // Asked only when the save failed, and then exactly once.
    QCOMPARE(shell.prompts.quitQuestions.size(), savingFails ? 1 : 0);
    // The question's first part is the could-not-save message.
    if (savingFails)
        QCOMPARE(shell.prompts.quitQuestions.front().first, couldNotSave);
    QCOMPARE(shell.app->isTerminating(), ends);
    // The quit-event path records no exit here; it is checked only through isTerminating.
    if (QuitPath(path) != QuitPath::quitEvent)
        QCOMPARE(shell.exits, ends ? QList<int>{0} : QList<int>{});
    if (!ends) {
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(store->selectedProject()->isFavorite); // the change is still in memory
    }
    // A failed save leaves the file as it was; otherwise the toggled favourite is in it.
    if (savingFails)
        QCOMPARE(readFile(shell.url()), before);
    else
        QVERIFY(LibraryFile::decode(readFile(shell.url())).projects.front().isFavorite);
}

void TestMainWindow::closingAnotherWindowAsksNothing()
{
    Shell shell;
    QVERIFY(shell.writeLibrary(threeProjects()));
    QVERIFY(shell.startShown());
    // With saving broken, a change is pending that a quit would have to ask about.
    QVERIFY(shell.breakSaving());
    shell.store()->toggleFavorite();

    // A second main window of the same application.
    QPointer<WorkspaceWindow> second = shell.app->openMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(second));
    QCOMPARE(shell.app->windows().size(), 2);
    // Both windows show the same store.
    QCOMPARE(second->rootView()->store(), shell.store());
    // Closing one of two windows is not a quit, so there is no question and no exit.
    second->close();
    QTRY_VERIFY(!second);
    QVERIFY(shell.prompts.quitQuestions.isEmpty());
    QVERIFY(shell.exits.isEmpty());
    QVERIFY(!shell.app->isTerminating());

    // The remaining window is now the last one: closing it asks.
    shell.window()->close();
    // Closing the window that is now the last asks once, and the window stays open.
    QCOMPARE(shell.prompts.quitQuestions.size(), 1);
    QVERIFY(shell.window()->isVisible());
}

void TestMainWindow::quitAsksNothingWhenTheLibraryIsUnavailable()
{
    Shell shell;
    QVERIFY(writeFile(shell.url(), "{ damaged"));
    QVERIFY(shell.startShown());
    // The damaged file leaves the library unavailable.
    QVERIFY(shell.store()->libraryUnavailable());
    shell.app->commands()->quit()->trigger();
    // With nothing loaded there is nothing to save, so quitting asks nothing and exits with 0.
    QVERIFY(shell.prompts.quitQuestions.isEmpty());
    QCOMPARE(shell.exits, QList<int>{0});
    // The damaged file is left exactly as it was written.
    QCOMPARE(readFile(shell.url()), QByteArray("{ damaged"));
}

void TestMainWindow::terminationSignalSavesWithoutAsking_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("savingFails");
    QTest::addColumn<int>("status");

    // The exit status is 0 after a successful save and 1 when the save fails.
    QTest::newRow("SIGTERM, saved") << SIGTERM << false << 0;
    QTest::newRow("SIGTERM, save fails") << SIGTERM << true << 1;
    QTest::newRow("SIGINT, saved") << SIGINT << false << 0;
    QTest::newRow("SIGINT, save fails") << SIGINT << true << 1;
}

void TestMainWindow::terminationSignalSavesWithoutAsking()
{
    QFETCH(int, signal);
    QFETCH(bool, savingFails);
    QFETCH(int, status);

    Shell shell;
    // Set to quit anyway, so a question, if one came, would not keep the application alive; the
    // check below shows that none comes.
    shell.prompts.quitChoice = UserPrompts::QuitChoice::quitWithoutSaving;
    QVERIFY(shell.writeLibrary(threeProjects()));
    QVERIFY(shell.startShown());
    if (savingFails)
        QVERIFY(shell.breakSaving());
    shell.store()->toggleFavorite();
    const QByteArray before = readFile(shell.url());

    // Capturing starts before the signal, so everything written while the application ends is
    // collected.
    StderrCapture capture;
    ::raise(signal);
    // QTRY_COMPARE keeps the event loop running until the exit is recorded.
    QTRY_COMPARE(shell.exits, QList<int>{status});
    // Restores descriptor 2 before any check, so failure output reaches the console.
    const QString written = capture.finish();

    QVERIFY(shell.prompts.quitQuestions.isEmpty());
    if (savingFails) {
        QCOMPARE(readFile(shell.url()), before);
        // A failed save writes both the could-not-save message and the library-changed line to
        // standard error.
        QVERIFY2(written.contains(couldNotSave), qPrintable(written));
        QVERIFY2(written.contains(QStringLiteral("The library changed on disk.")), qPrintable(written));
    } else {
        QVERIFY(LibraryFile::decode(readFile(shell.url())).projects.front().isFavorite);
        QVERIFY2(!written.contains(couldNotSave), qPrintable(written));
    }
    // A second signal while ending changes nothing.
    ::raise(signal);
    QTest::qWait(50); // time for a second ending that must not come
    // There is still one exit, with the same status.
    QCOMPARE(shell.exits, QList<int>{status});
}

void TestMainWindow::sessionEnd_data()
{
    QTest::addColumn<bool>("interaction");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("mayEnd");
    QTest::addColumn<bool>("asked");

    const int keep = int(UserPrompts::QuitChoice::keepWorking);
    const int quit = int(UserPrompts::QuitChoice::quitWithoutSaving);
    // With interaction, the prompt's answer decides; without it, the session may end and the
    // message goes to standard error instead.
    QTest::newRow("asked, keep working") << true << keep << false << true;
    QTest::newRow("asked, quit anyway") << true << quit << true << true;
    QTest::newRow("nobody to ask") << false << keep << true << false;
}

void TestMainWindow::sessionEnd()
{
    QFETCH(bool, interaction);
    QFETCH(int, choice);
    QFETCH(bool, mayEnd);
    QFETCH(bool, asked);

    Shell shell;
    shell.prompts.quitChoice = UserPrompts::QuitChoice(choice);
    QVERIFY(shell.writeLibrary(threeProjects()));
    QVERIFY(shell.startShown());
    QVERIFY(shell.breakSaving());
    shell.store()->toggleFavorite();
    const QByteArray before = readFile(shell.url());

    StderrCapture capture;
    // sessionEnding returns whether the session may end; saving is broken in every row.
    QCOMPARE(shell.app->sessionEnding(interaction), mayEnd);
    const QString written = capture.finish();
    QCOMPARE(shell.prompts.quitQuestions.size(), asked ? 1 : 0);
    // The broken save leaves the file unchanged in every row.
    QCOMPARE(readFile(shell.url()), before);
    // The could-not-save text reaches standard error only when nobody can be asked.
    QCOMPARE(written.contains(couldNotSave), !interaction);

    if (interaction && mayEnd) {
        // The session's own quit that follows is not asked about a second time...
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        // Still one question: the quit that follows an allowed session end does not ask again, and
        // the application is ending.
        QCOMPARE(shell.prompts.quitQuestions.size(), 1);
        QVERIFY(shell.app->isTerminating());
    }
}

// ---------------------------------------------------------------- the real program

void TestMainWindow::realApplicationEndsOnSignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("savingFails");

    // One run of the real executable where the save succeeds, and one where it fails.
    QTest::newRow("SIGTERM, saved") << SIGTERM << false;
    QTest::newRow("SIGINT, save fails") << SIGINT << true;
}

void TestMainWindow::realApplicationEndsOnSignals()
{
    QFETCH(int, signal);
    QFETCH(bool, savingFails);

    // IsolatedHome provides a separate data home that holds the library file.
    IsolatedHome home;
    // The library path inside that data home.
    const QString url = home.dataHome() + QStringLiteral("/Corvane/shelf.json");
    // No stored selection: the program selects the first project, so its state differs from the
    // file and the save on the way out has something to write.
    PersistedState state = threeProjects();
    state.selectedProjectID.reset();
    // The exact bytes written, for comparison after a failed save.
    const QByteArray original = LibraryFile::encode(state);
    QVERIFY(writeFile(url, original));
    if (savingFails) {
        // The previous file is moved to the backup before each write; a folder there stops that.
        QVERIFY(QDir().mkpath(url + QStringLiteral(".backup/in-the-way")));
    }

    QProcess program;
    // The executable's path comes from a macro defined at build time.
    program.setProgram(QStringLiteral(CORVANE_EXECUTABLE));
    program.start();
    QVERIFY(program.waitForStarted());
    // Ready once it catches the signal (bit signal-1 of SigCgt in /proc/<pid>/status).
    const QString statusPath = QStringLiteral("/proc/%1/status").arg(program.processId());
    // Returns 0 when the file cannot be read or has no SigCgt line, so the wait keeps polling.
    const auto catches = [&] {
        for (const QByteArray &line : readFile(statusPath).split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
        }
        return 0ULL;
    };
    // Waits up to 60 s for the handler to be installed; a signal sent earlier would meet the
    // default action, which ends the process.
    QTRY_VERIFY_WITH_TIMEOUT(catches(), 60000);
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(60000));

    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // A normal exit shows the signal was caught and handled rather than ending the process
    // outright.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // The exit code is 1 when the save failed and 0 otherwise.
    QCOMPARE(program.exitCode(), savingFails ? 1 : 0);
    if (savingFails) {
        // With the backup path blocked the save fails, and the file keeps its original bytes.
        QCOMPARE(readFile(url), original);
        QVERIFY2(errors.contains(couldNotSave), qPrintable(errors));
    } else {
        // The saved file records the first project as selected, the selection made at start.
        QCOMPARE(LibraryFile::decode(readFile(url)).selectedProjectID, std::optional(state.projects[0].id));
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
