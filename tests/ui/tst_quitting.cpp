// Closing and quitting through the real shell over a temporary library, with real background jobs:
// closing the last window into the tray, the question before quitting stops jobs, the ways out that
// ask nothing, and the line a project shows in the next run about the jobs the quit stopped.
#include "jobs/ManagedJobs.h"
#include "library/LibraryFile.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "store/QuitRecord.h"
#include "support/FakePasteboard.h"
#include "support/FakeUserPrompts.h"
#include "support/FakeWorkspace.h"
#include "support/IsolatedHome.h"
#include "support/ShellFixture.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/CorvaneCommands.h"
#include "ui/main/ProjectDetailView.h"
#include "ui/main/QtUserPrompts.h"
#include "ui/main/QuitGuard.h"
#include "ui/main/RootView.h"
#include "ui/main/WorkspaceWindow.h"
#include "ui/overview/OverviewView.h"
#include "ui/overview/ResumeCard.h"
#include "ui/tray/TrayCompanion.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>

namespace {

// Titles shared by the shelves and by the expected question and feedback texts.
const QString devServer = QStringLiteral("Dev server");
const QString watcher = QStringLiteral("Watcher");
// The title of the question asked when the latest changes could not be saved.
const QString couldNotSave = QStringLiteral("Your latest shelf changes could not be saved.");

// "sleep 600" outlives any case, so each job stays alive until something stops it. runOnRestore
// decides whether the next run says "starts again on resume" or "run it from the shelf".
CommandItem backgroundCommand(const QString &title, bool startsOnResume)
{
    CommandItem command;
    command.title = title;
    command.command = QStringLiteral("sleep 600");
    command.managedJob = true;
    command.runOnRestore = startsOnResume;
    return command;
}

// The lastOpened values (300, 200, 100) are the only thing that differs between the shelves apart
// from names and commands.
Project makeProject(const QString &name, Timestamp lastOpened, std::vector<CommandItem> commands = {})
{
    Project project;
    project.name = name;
    project.symbol = QStringLiteral("folder.fill");
    project.lastOpened = lastOpened;
    project.commands = std::move(commands);
    return project;
}

// Alpha: a dev server that starts on resume and a watcher that does not; Beta: a dev server of its
// own; Gamma: no commands.
PersistedState shelves()
{
    PersistedState state;
    state.projects = {makeProject(QStringLiteral("Alpha"), 300,
                                  {backgroundCommand(devServer, true), backgroundCommand(watcher, false)}),
                      makeProject(QStringLiteral("Beta"), 200, {backgroundCommand(devServer, true)}),
                      makeProject(QStringLiteral("Gamma"), 100)};
    // Alpha is selected, so the overview shown after a start is Alpha's.
    state.selectedProjectID = state.projects[0].id;
    // Commands run without asking, so a resume starts them by itself.
    state.settings.confirmBeforeRunningCommands = false;
    return state;
}

// (project, command) of the shelves, by index, in the order the jobs start.
using JobList = QList<QPair<int, int>>;

// A negative pid makes kill address the whole process group, and signal 0 only checks that the
// group exists without sending anything. The job's pid is used as its group id here.
bool groupAlive(pid_t group)
{
    return ::kill(-group, 0) == 0;
}

// Takes every QEvent::Quit the shell lets through, before the application acts on it: a quit that
// reached the application would end every event loop the rest of the tests start. Installed
// before the shell, so it sees the event after the shell's own filter.
class QuitCatcher : public QObject {
public:
    // A filter installed on the application object sees events for every object, which is why
    // eventFilter also checks that the target is the application.
    QuitCatcher() { QCoreApplication::instance()->installEventFilter(this); }
    ~QuitCatcher() override { QCoreApplication::instance()->removeEventFilter(this); }
    int passed = 0;

protected:
    // Returning true swallows the quit. passed counts how many quits the shell's own filter let
    // through.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
            return false;
        ++passed;
        return true;
    }
};

// The shell with a recorded exit and, when tray is set, a tray that is there or not whatever the
// display offers.
struct Shell : ShellFixture {
    // Declared before tray and trayMessages, so it is destroyed last. ~Shell resets the app in
    // stop() before this filter is removed.
    QuitCatcher quits;
    // Left unset, the environment's own tray detection is used.
    std::optional<bool> tray;
    // Each notice as a (title, text) pair. It is kept on the Shell rather than the app, so it
    // survives stop() and start().
    QList<std::pair<QString, QString>> trayMessages;

    // Runs even when a QVERIFY returns early, so no case leaves jobs running.
    ~Shell() { stop(); }

    // The record's location is derived from the library's url.
    QString recordPath() const { return QuitRecord::location(url()); }

    bool start()
    {
        // Both hooks are replaced only when tray is set. trayMessage captures this, so the Shell
        // must outlive the app, which stop() ensures by resetting the app first.
        CorvaneApp::Environment environment = this->environment();
        if (tray) {
            environment.trayShown = [shown = *tray] { return shown; };
            environment.trayMessage = [this](const QString &title, const QString &text) {
                trayMessages.append({title, text});
            };
        }
        app = std::make_unique<CorvaneApp>(std::move(environment));
        WorkspaceWindow *shown = window();
        // False when no window exists or it never gets exposed.
        return shown && QTest::qWaitForWindowExposed(shown);
    }

    // Ends this run; whatever jobs it left are stopped, so no case leaves processes behind.
    void stop()
    {
        if (!app)
            return;
        // A short grace for the shutdown that follows, keeping each case's teardown quick.
        app->store()->jobs().setStopGrace(std::chrono::milliseconds(500));
        app->store()->jobs().shutdown();
        app.reset();
        // Clears the recorded exits, so a start after stop() begins with none.
        exits.clear();
    }

    // Index into the store's projects, in the order the library was written.
    const Project &project(int index) const { return store()->projects().at(size_t(index)); }

    // Starts the command of the project (both by index in the library as written) as a background job.
    pid_t startJob(int projectIndex, int commandIndex)
    {
        const Project &owner = project(projectIndex);
        const CommandItem &command = owner.commands.at(size_t(commandIndex));
        const ManagedJobs::Key key{owner.id, command.id};
        store()->jobs().start(command, key);
        return store()->jobs().jobs().at(key).pid;
    }

    ResumeCard *resumeCard() const
    {
        // Null if the overview section is not an OverviewView.
        auto *overview = qobject_cast<OverviewView *>(root()->detail()->sectionView(ProjectSection::overview));
        return overview ? overview->resumeCard() : nullptr;
    }
    QString shownFeedback() const
    {
        QLabel *label = resumeCard()->feedbackLabel();
        // isVisibleTo the card is used so the answer does not depend on whether the window itself
        // is on screen. A hidden label reads as an empty string.
        return label->isVisibleTo(resumeCard()) ? label->text() : QString();
    }
};

enum class QuitPath { menu, trayMenu, lastWindow, quitEvent };

void quitBy(Shell &shell, QuitPath path)
{
    switch (path) {
    case QuitPath::menu:
        shell.app->commands()->quit()->trigger();
        break;
    case QuitPath::trayMenu:
        // Relies on Quit being the tray menu's last action. theTrayMenuOpensAWindowAndQuits checks
        // that it is the last non-separator one.
        shell.app->companion()->trayMenu()->actions().constLast()->trigger();
        break;
    case QuitPath::lastWindow:
        // With no tray, closing the last window is a quit.
        shell.window()->close();
        break;
    case QuitPath::quitEvent: {
        // sendEvent delivers at once, through every application event filter: the shell's first,
        // then QuitCatcher's.
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        break;
    }
    }
    // Lets posted work run before the caller checks the outcome.
    QCoreApplication::processEvents();
}

// The message box the code under test shows modally, once it shows.
QMessageBox *modalBox()
{
    // Null while no modal widget is up, or if the modal one is not a QMessageBox.
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
}

} // namespace

class TestQuitting : public QObject {
    Q_OBJECT

private slots:
    void closingTheLastWindow_data();
    void closingTheLastWindow();
    void theTrayNoticeComesOnce();
    void theTrayMenuOpensAWindowAndQuits();
    void quittingWithJobs_data();
    void quittingWithJobs();
    void jobsQuestionNamesTheJobs_data();
    void jobsQuestionNamesTheJobs();
    void endingsThatCannotWaitAskNothing_data();
    void endingsThatCannotWaitAskNothing();
    void theQuitQuestionsOnScreen_data();
    void theQuitQuestionsOnScreen();
    void feedbackLine_data();
    void feedbackLine();
    void stoppedJobsAreToldAfterARestart();
    void aDamagedRecordIsIgnored_data();
    void aDamagedRecordIsIgnored();
};

// ---------------------------------------------------------------- closing into the tray

void TestQuitting::closingTheLastWindow_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("jobs");

    QTest::newRow("tray") << true << false;
    QTest::newRow("tray, jobs running") << true << true;
    QTest::newRow("no tray") << false << false;
}

void TestQuitting::closingTheLastWindow()
{
    QFETCH(bool, tray);
    QFETCH(bool, jobs);

    Shell shell;
    shell.tray = tray;
    // Set to stop, yet closing into the tray must ask nothing; the empty question lists show that.
    shell.prompts.jobsChoice = UserPrompts::JobsChoice::stopJobsAndQuit;
    QVERIFY(shell.writeLibrary(shelves()));
    QVERIFY(shell.start());
    // 0 when no job was started. It is passed to groupAlive only in the jobs row.
    const pid_t job = jobs ? shell.startJob(0, 0) : 0;
    QPointer<WorkspaceWindow> window = shell.window();

    // Closing the window only hides it into the tray; the application keeps running.
    window->close();
    if (tray) {
        // A question asked now has no window to belong to: the closed one is not brought back for it.
        QCOMPARE(PromptWindows::owner(), nullptr);
        QVERIFY(window->isHidden());
    }
    QCoreApplication::processEvents();

    QVERIFY(shell.prompts.jobsQuestions.isEmpty());
    QVERIFY(shell.prompts.quitQuestions.isEmpty());
    if (tray) {
        // Gone from the screen, the application and its jobs still there.
        QTRY_VERIFY(!window);
        QVERIFY(shell.app->windows().isEmpty());
        QVERIFY(!shell.app->isTerminating());
        QVERIFY(shell.exits.isEmpty());
        if (jobs) {
            QCOMPARE(shell.store()->jobs().jobs().size(), size_t(1));
            QVERIFY(groupAlive(job));
        }
    } else {
        // Without a tray, the close ends the application with exit code 0.
        QVERIFY(shell.app->isTerminating());
        QTRY_COMPARE(shell.exits, QList<int>{0});
    }
}

void TestQuitting::theTrayNoticeComesOnce()
{
    Shell shell;
    shell.tray = true;
    QVERIFY(shell.writeLibrary(shelves()));
    QVERIFY(shell.start());

    shell.window()->close();
    // The notice is shown on the first close into the tray.
    QCOMPARE(shell.trayMessages.size(), 1);
    QCOMPARE(shell.trayMessages.front().first, QStringLiteral("Corvane is still running"));
    QCOMPARE(shell.trayMessages.front().second,
             QStringLiteral("Corvane keeps running in the system tray. To quit, choose Quit Corvane from its tray "
                            "icon’s menu, or press Ctrl+Q in its window."));

    // Back from the tray and closed again: nothing new to tell.
    WorkspaceWindow *again = shell.app->showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(again));
    again->close();
    QVERIFY(shell.app->windows().isEmpty());
    // The count stays at one after the second close.
    QCOMPARE(shell.trayMessages.size(), 1);

    // Nor in a later run.
    shell.stop();
    QVERIFY(shell.start());
    shell.window()->close();
    QVERIFY(shell.app->windows().isEmpty());
    // Still one after a restart, so once the notice has been shown it is not shown again, even in
    // a later run.
    QCOMPARE(shell.trayMessages.size(), 1);
}

void TestQuitting::theTrayMenuOpensAWindowAndQuits()
{
    Shell shell;
    shell.tray = true;
    QVERIFY(shell.writeLibrary(shelves()));
    QVERIFY(shell.start());
    QMenu *menu = shell.app->companion()->trayMenu();
    QVERIFY(menu);
    QList<QAction *> actions = menu->actions();
    // Separators are dropped, so exactly two actions remain.
    actions.removeIf([](QAction *action) { return action->isSeparator(); });
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("Open Corvane"));
    QCOMPARE(actions[1]->text(), QStringLiteral("Quit Corvane"));

    shell.window()->close();
    QVERIFY(shell.app->windows().isEmpty());
    // With no window open, "Open Corvane" creates one.
    actions[0]->trigger();
    QCOMPARE(shell.app->windows().size(), 1);
    QVERIFY(QTest::qWaitForWindowExposed(shell.window()));
    // With a window open it comes to the front; no second one.
    actions[0]->trigger();
    QCOMPARE(shell.app->windows().size(), 1);

    actions[1]->trigger();
    QVERIFY(shell.app->isTerminating());
    QTRY_COMPARE(shell.exits, QList<int>{0});
}

// ---------------------------------------------------------------- quitting with jobs

void TestQuitting::quittingWithJobs_data()
{
    // The enums are stored as int so the columns need no metatype registration.
    QTest::addColumn<int>("path");
    QTest::addColumn<int>("jobsChoice");
    QTest::addColumn<bool>("savingFails");
    QTest::addColumn<int>("quitChoice");
    QTest::addColumn<bool>("ends");

    const int keep = int(UserPrompts::JobsChoice::keepWorking);
    const int stop = int(UserPrompts::JobsChoice::stopJobsAndQuit);
    // Both enums name their staying choice keepWorking. Here it is the answer to the save
    // question.
    const int stayForSave = int(UserPrompts::QuitChoice::keepWorking);
    const int quitUnsaved = int(UserPrompts::QuitChoice::quitWithoutSaving);
    const std::pair<const char *, QuitPath> paths[] = {{"Ctrl+Q", QuitPath::menu},
                                                       {"tray menu", QuitPath::trayMenu},
                                                       {"last window, no tray", QuitPath::lastWindow},
                                                       {"quit event", QuitPath::quitEvent}};
    // Eight rows, two per path: keep working, and stop jobs and quit.
    for (const auto &[name, path] : paths) {
        QTest::addRow("%s, keep working", name) << int(path) << keep << false << stayForSave << false;
        QTest::addRow("%s, stop jobs and quit", name) << int(path) << stop << false << stayForSave << true;
    }
    // The save question comes second, and only once the jobs may stop.
    QTest::newRow("keep working, save would fail") << int(QuitPath::menu) << keep << true << quitUnsaved << false;
    QTest::newRow("stop jobs, save fails, keep working") << int(QuitPath::menu) << stop << true << stayForSave << false;
    QTest::newRow("stop jobs, save fails, quit anyway") << int(QuitPath::menu) << stop << true << quitUnsaved << true;
}

void TestQuitting::quittingWithJobs()
{
    QFETCH(int, path);
    QFETCH(int, jobsChoice);
    QFETCH(bool, savingFails);
    QFETCH(int, quitChoice);
    QFETCH(bool, ends);

    Shell shell;
    shell.tray = false;
    shell.prompts.jobsChoice = UserPrompts::JobsChoice(jobsChoice);
    shell.prompts.quitChoice = UserPrompts::QuitChoice(quitChoice);
    QVERIFY(shell.writeLibrary(shelves()));
    QVERIFY(shell.start());
    // Alpha's Dev server and Watcher, the two jobs named in the question.
    const pid_t first = shell.startJob(0, 0);
    const pid_t second = shell.startJob(0, 1);
    if (savingFails) {
        // Saving is broken, then a change (toggleFavorite) is made that cannot be written, so the
        // save question has a reason to appear.
        QVERIFY(shell.breakSaving());
        shell.store()->toggleFavorite();
    }
    QPointer<WorkspaceWindow> window = shell.window();

    quitBy(shell, QuitPath(path));

    // Every path asks the jobs question exactly once.
    QCOMPARE(shell.prompts.jobsQuestions.size(), 1);
    QCOMPARE(shell.prompts.jobsQuestions.front().first, QStringLiteral("Quit and stop 2 background jobs?"));
    QCOMPARE(shell.prompts.jobsQuestions.front().second, QStringLiteral("Dev server and Watcher will be stopped."));
    const bool jobsMayStop = jobsChoice == int(UserPrompts::JobsChoice::stopJobsAndQuit);
    QCOMPARE(shell.prompts.quitQuestions.size(), jobsMayStop && savingFails ? 1 : 0);
    if (!shell.prompts.quitQuestions.isEmpty())
        QCOMPARE(shell.prompts.quitQuestions.front().first, couldNotSave);
    QCOMPARE(shell.app->isTerminating(), ends);

    if (!ends) {
        // Everything as it was: the window, both jobs, no record of a quit.
        QCOMPARE(shell.quits.passed, 0);
        QVERIFY(window && window->isVisible());
        QCOMPARE(shell.store()->jobs().jobs().size(), size_t(2));
        QVERIFY(groupAlive(first) && groupAlive(second));
        QVERIFY(shell.exits.isEmpty());
        // A refused quit writes no record.
        QVERIFY(!QFileInfo::exists(shell.recordPath()));
        return;
    }
    // A quit event ends through the event loop, not through the exit hook. The test stops the jobs
    // itself, as the store would when the loop ends.
    if (QuitPath(path) == QuitPath::quitEvent) {
        // The quit goes on to end the event loop, and the store stops what runs as it ends.
        QCOMPARE(shell.quits.passed, 1);
        shell.store()->jobs().shutdown();
    } else {
        // The other paths exit with 0, and by then the store holds no jobs.
        QTRY_COMPARE(shell.exits, QList<int>{0});
        QVERIFY(shell.store()->jobs().jobs().empty());
    }
    QTRY_VERIFY(!groupAlive(first) && !groupAlive(second));
    // One entry: Alpha, the only project whose jobs were stopped.
    QCOMPARE(QuitRecord::read(shell.recordPath()).size(), size_t(1));
}

void TestQuitting::jobsQuestionNamesTheJobs_data()
{
    QTest::addColumn<JobList>("jobs");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("informative");

    using Jobs = JobList;
    QTest::newRow("none") << Jobs{} << QString() << QString();
    QTest::newRow("one") << Jobs{{0, 1}} << QStringLiteral("Quit and stop 1 background job?")
                         << QStringLiteral("Watcher will be stopped.");
    // Watcher is started first, yet Dev server is named first, in the order of the shelf.
    QTest::newRow("shelf order, whatever the start order")
        << Jobs{{0, 1}, {0, 0}} << QStringLiteral("Quit and stop 2 background jobs?")
        << QStringLiteral("Dev server and Watcher will be stopped.");
    // "Dev server" is a title in two projects, so each of them gets its project in parentheses.
    // Watcher is unique and gets none.
    QTest::newRow("one title in two projects")
        << Jobs{{1, 0}, {0, 1}, {0, 0}} << QStringLiteral("Quit and stop 3 background jobs?")
        << QStringLiteral("Dev server (Alpha), Watcher and Dev server (Beta) will be stopped.");
}

void TestQuitting::jobsQuestionNamesTheJobs()
{
    QFETCH(JobList, jobs);
    QFETCH(QString, message);
    QFETCH(QString, informative);

    Shell shell;
    shell.tray = false;
    QVERIFY(shell.writeLibrary(shelves()));
    QVERIFY(shell.start());
    for (const auto &[project, command] : jobs)
        shell.startJob(project, command);

    // Called directly on the store. It gives no question when no job runs, and otherwise a
    // (message, informative) pair.
    const auto question = QuitGuard::jobsQuestion(*shell.store());
    QCOMPARE(question.has_value(), !message.isEmpty());
    if (question) {
        QCOMPARE(question->first, message);
        QCOMPARE(question->second, informative);
    }
    // Without jobs, quitting asks nothing at all.
    if (jobs.isEmpty()) {
        // Compared without QTRY: with no jobs and no unsaved changes, the quit reaches exit(0) at
        // once.
        shell.app->commands()->quit()->trigger();
        QVERIFY(shell.prompts.jobsQuestions.isEmpty());
        QCOMPARE(shell.exits, QList<int>{0});
    }
}

// ---------------------------------------------------------------- endings nobody can answer

enum class Unasked { sigterm, sigint, sessionWithoutInteraction };

void TestQuitting::endingsThatCannotWaitAskNothing_data()
{
    QTest::addColumn<int>("ending");
    QTest::newRow("SIGTERM") << int(Unasked::sigterm);
    QTest::newRow("SIGINT") << int(Unasked::sigint);
    QTest::newRow("session ends without interaction") << int(Unasked::sessionWithoutInteraction);
}

void TestQuitting::endingsThatCannotWaitAskNothing()
{
    QFETCH(int, ending);

    Shell shell;
    shell.tray = false;
    QVERIFY(shell.writeLibrary(shelves()));
    QVERIFY(shell.start());
    // One running job that each ending must stop without asking.
    const pid_t job = shell.startJob(0, 0);

    switch (Unasked(ending)) {
    case Unasked::sigterm:
        ::raise(SIGTERM);
        QTRY_COMPARE(shell.exits, QList<int>{0});
        break;
    case Unasked::sigint:
        ::raise(SIGINT);
        QTRY_COMPARE(shell.exits, QList<int>{0});
        break;
    case Unasked::sessionWithoutInteraction: {
        // false means the session allows no interaction. The call returns true, so the session may
        // end.
        QVERIFY(shell.app->sessionEnding(false));
        // A job ending meanwhile changes the projects; the quit that follows still asks nothing.
        shell.store()->toggleFavorite();
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        QVERIFY(shell.app->isTerminating());
        // The quit was let through to QuitCatcher rather than held back for a question.
        QCOMPARE(shell.quits.passed, 1);
        // Stands in for the end of the event loop, which would stop the jobs.
        shell.store()->jobs().shutdown();
        break;
    }
    }
    QVERIFY(shell.prompts.jobsQuestions.isEmpty());
    QVERIFY(shell.prompts.quitQuestions.isEmpty());
    QTRY_VERIFY(!groupAlive(job));
    // Stopped by the ending all the same, so the next run tells.
    const QuitRecord::Entries recorded = QuitRecord::read(shell.recordPath());
    QCOMPARE(recorded.size(), size_t(1));
    // The one entry is Alpha's.
    QCOMPARE(recorded.begin()->first, shell.project(0).id);
}

// ---------------------------------------------------------------- the question on screen

void TestQuitting::theQuitQuestionsOnScreen_data()
{
    QTest::addColumn<bool>("jobs");      // the jobs question, else the one about unsaved changes
    QTest::addColumn<QString>("answer"); // "escape", "return" or the destructive button's text
    QTest::addColumn<bool>("quits");

    // Six rows: each question answered with Escape, with Return, and with its destructive button.
    for (const bool jobs : {true, false}) {
        const QString destructive =
            jobs ? QStringLiteral("Stop Jobs and Quit") : QStringLiteral("Quit Without Saving Changes");
        const char *question = jobs ? "jobs: " : "unsaved: ";
        QTest::addRow("%sEscape keeps working", question) << jobs << QStringLiteral("escape") << false;
        QTest::addRow("%sReturn keeps working", question) << jobs << QStringLiteral("return") << false;
        // The row is named after the button it clicks.
        QTest::addRow("%s%s", question, qPrintable(destructive)) << jobs << destructive << true;
    }
}

void TestQuitting::theQuitQuestionsOnScreen()
{
    QFETCH(bool, jobs);
    QFETCH(QString, answer);
    QFETCH(bool, quits);

    const QString destructive =
        jobs ? QStringLiteral("Stop Jobs and Quit") : QStringLiteral("Quit Without Saving Changes");
    // A title is whatever the user typed, a save failure may name a path: markup in either is shown,
    // not obeyed.
    const QString message = QStringLiteral("Quit <i>now</i>?");
    const QString informative = QStringLiteral("<b>Dev</b> server and Watcher will be stopped.");
    QStringList seen;
    // askStopJobsAndQuit and askQuitWithoutSaving block in the box's own event loop. This
    // zero-delay timer runs inside that loop, finds the modal box, records what it shows and
    // answers it.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(modalBox());
        QMessageBox *box = modalBox();
        seen << box->text() << box->informativeText();
        QStringList buttons;
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        // The order of seen is: text, informative text, all buttons joined with '|', the default
        // button, the escape button, and then the plain-text labels.
        seen << buttons.join(u'|') << box->defaultButton()->text() << box->escapeButton()->text();
        QStringList plain;
        // Collects only labels whose text is exactly the message or the informative text and whose
        // format is PlainText. Finding both means neither is rendered as rich text.
        for (QLabel *label : box->findChildren<QLabel *>()) {
            if ((label->text() == message || label->text() == informative) && label->textFormat() == Qt::PlainText)
                plain << label->text();
        }
        // Sorting fixes the order: "<b>Dev…" comes before "Quit <i>…" because '<' (0x3C) sorts
        // before 'Q' (0x51), which is why index 5 expects informative first.
        plain.sort();
        seen << plain.join(u'|');
        if (answer == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (answer == QLatin1String("return"))
            QTest::keyClick(box, Qt::Key_Return);
        else {
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == answer)
                    button->click();
            }
        }
    });
    QtUserPrompts prompts;
    const bool quit =
        jobs ? prompts.askStopJobsAndQuit(message, informative) == UserPrompts::JobsChoice::stopJobsAndQuit
             : prompts.askQuitWithoutSaving(message, informative) == UserPrompts::QuitChoice::quitWithoutSaving;

    QCOMPARE(quit, quits);
    QCOMPARE(seen.value(0), message);
    QCOMPARE(seen.value(1), informative);
    QStringList buttons = seen.value(2).split(u'|');
    // Sorted, "Keep Working" comes first, since 'K' sorts before both 'Q' and 'S'.
    buttons.sort();
    QCOMPARE(buttons, QStringList({QStringLiteral("Keep Working"), destructive}));
    // Keep Working is both the default and the escape button, which is why Return and Escape each
    // keep working.
    QCOMPARE(seen.value(3), QStringLiteral("Keep Working"));
    QCOMPARE(seen.value(4), QStringLiteral("Keep Working"));
    QCOMPARE(seen.value(5), QStringList({informative, message}).join(u'|'));
}

// ---------------------------------------------------------------- after a restart

void TestQuitting::feedbackLine_data()
{
    QTest::addColumn<QList<int>>("stopped"); // commands of Alpha by index; -1: one no longer on the shelf
    QTest::addColumn<QString>("line");

    QTest::newRow("starts on resume") << QList<int>{0}
                                      << QStringLiteral("Dev server was stopped when Corvane quit; it starts again "
                                                        "on resume.");
    QTest::newRow("run by hand") << QList<int>{1}
                                 << QStringLiteral("Watcher was stopped when Corvane quit; run it from the shelf "
                                                   "when you need it.");
    QTest::newRow("both kinds, in shelf order")
        << QList<int>{1, 0}
        << QStringLiteral("Dev server and Watcher were stopped when Corvane quit. Dev server starts again on "
                          "resume. Run Watcher from the shelf when you need it.");
    // A stopped command that is no longer on the shelf is named by its recorded name, with no
    // resume clause.
    QTest::newRow("left the shelf since")
        << QList<int>{-1} << QStringLiteral("Old build was stopped when Corvane quit.");
    QTest::newRow("left the shelf, and one that starts")
        << QList<int>{-1, 0}
        << QStringLiteral("Dev server and Old build were stopped when Corvane quit. Dev server starts again on "
                          "resume.");
}

void TestQuitting::feedbackLine()
{
    QFETCH(QList<int>, stopped);
    QFETCH(QString, line);

    Project alpha = shelves().projects[0];
    // Restarter starts on resume but is never among the stopped jobs. The line names only the jobs
    // that were stopped, not every command that restarts.
    alpha.commands.push_back(backgroundCommand(QStringLiteral("Restarter"), true));
    std::vector<QuitRecord::StoppedJob> jobs;
    for (int index : stopped) {
        // A fresh id matches no command of Alpha.
        if (index < 0)
            jobs.push_back({QUuid::createUuid(), QStringLiteral("Old build")});
        else
            jobs.push_back({alpha.commands[size_t(index)].id, alpha.commands[size_t(index)].title});
    }
    // The line depends only on the project and the stopped jobs, so no shell is started.
    QCOMPARE(QuitRecord::feedbackLine(alpha, jobs), line);
}

void TestQuitting::stoppedJobsAreToldAfterARestart()
{
    Shell shell;
    shell.tray = false;
    shell.prompts.jobsChoice = UserPrompts::JobsChoice::stopJobsAndQuit;
    QVERIFY(shell.writeLibrary(shelves()));
    QVERIFY(shell.start());
    const QUuid alpha = shell.project(0).id;
    const QUuid beta = shell.project(1).id;
    shell.startJob(0, 0);
    shell.startJob(0, 1);
    // The quit stops both of Alpha's jobs, since the prompts answer "stop jobs and quit".
    shell.app->commands()->quit()->trigger();
    QTRY_COMPARE(shell.exits, QList<int>{0});

    // Written for the user alone, and nothing of it in the library.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(shell.recordPath()).constData(), &info), 0);
    // Only the owner may read and write the record.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    // The library file holds no trace of the stopped jobs.
    QVERIFY(!readFile(shell.url()).contains("stopped"));

    const QString line = QStringLiteral("Dev server and Watcher were stopped when Corvane quit. Dev server starts "
                                        "again on resume. Run Watcher from the shelf when you need it.");
    shell.stop();
    QVERIFY(shell.start());
    // Alpha has the line; Beta ran no jobs and gets none.
    QCOMPARE(shell.store()->sessionFeedback().at(alpha), line);
    QVERIFY(!shell.store()->sessionFeedback().contains(beta));
    QCOMPARE(shell.shownFeedback(), line);
    // Only on the project it is about.
    shell.store()->select(beta);
    QCOMPARE(shell.shownFeedback(), QString());
    shell.store()->select(alpha);
    QCOMPARE(shell.shownFeedback(), line);

    // Quitting again before Alpha is resumed keeps the news.
    shell.app->commands()->quit()->trigger();
    QTRY_COMPARE(shell.exits, QList<int>{0});
    shell.stop();
    QVERIFY(shell.start());
    QCOMPARE(shell.store()->sessionFeedback().at(alpha), line);

    // The resume starts the dev server again and says so instead; the record forgets Alpha.
    shell.app->session()->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    QTRY_VERIFY(!shell.store()->isRestoring());
    QCOMPARE(shell.store()->sessionFeedback().at(alpha), QStringLiteral("Project resumed."));
    QCOMPARE(shell.shownFeedback(), QStringLiteral("Project resumed."));
    QCOMPARE(shell.store()->jobs().jobs().size(), size_t(1));
    // The record held only Alpha, so the file is removed.
    QVERIFY(!QFileInfo::exists(shell.recordPath()));

    // Nothing left to tell in the next run.
    shell.stop();
    QVERIFY(shell.start());
    QVERIFY(!shell.store()->sessionFeedback().contains(alpha));
}

void TestQuitting::aDamagedRecordIsIgnored_data()
{
    QTest::addColumn<QByteArray>("contents"); // "<dir>": a folder in its place, "<link>": a link to a good one
    QTest::addColumn<bool>("shown");

    QTest::newRow("absent") << QByteArray() << false;
    QTest::newRow("not JSON") << QByteArray("{ stopped") << false;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << false;
    // "nope" is not an id, so the entry is rejected.
    QTest::newRow("bad ids") << QByteArray(R"({"projects":[{"project":"nope","jobs":[{"command":"x","name":"A"}]}]})")
                             << false;
    // Blank content, refused only because it is one byte over maximumBytes.
    QTest::newRow("too large") << QByteArray(QuitRecord::maximumBytes + 1, ' ') << false;
    QTest::newRow("a folder") << QByteArray("<dir>") << false;
    // The link is not read, even though its target holds a good record.
    QTest::newRow("a link to a good record") << QByteArray("<link>") << false;
    QTest::newRow("good") << QByteArray("<good>") << true;
}

void TestQuitting::aDamagedRecordIsIgnored()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, shown);

    Shell shell;
    shell.tray = false;
    const PersistedState state = shelves();
    QVERIFY(shell.writeLibrary(state));
    // A record naming Alpha's Dev server as stopped.
    const QuitRecord::Entries good{{state.projects[0].id, {{state.projects[0].commands[0].id, devServer}}}};
    if (contents == "<dir>") {
        // A directory takes the record's path.
        QVERIFY(QDir().mkpath(shell.recordPath()));
    } else if (contents == "<link>") {
        const QString elsewhere = shell.home.path() + QStringLiteral("/elsewhere.json");
        QVERIFY(QuitRecord::write(elsewhere, good));
        // A symbolic link at the record's path, pointing to a good record elsewhere.
        QVERIFY(QFile::link(elsewhere, shell.recordPath()));
    } else if (contents == "<good>") {
        QVERIFY(QuitRecord::write(shell.recordPath(), good));
    } else if (!contents.isEmpty()) {
        QVERIFY(writeFile(shell.recordPath(), contents));
    }

    QVERIFY(shell.start());
    // A damaged record does not make the library unavailable.
    QVERIFY(!shell.store()->libraryUnavailable());
    QCOMPARE(shell.store()->sessionFeedback().contains(state.projects[0].id), shown);
    // The card shows a line exactly when the store holds one for Alpha.
    QCOMPARE(shell.shownFeedback().isEmpty(), !shown);
}

QTEST_MAIN(TestQuitting)
#include "tst_quitting.moc"
