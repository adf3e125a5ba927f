// The folder, tab, command and document screens, the project clipboard and the snapshots, driven
// through their widgets over a store on a library file in a temporary folder.
#include "jobs/ManagedJobs.h"
#include "library/LibraryFile.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "support/FakeCaptureSources.h"
#include "support/FakePasteboard.h"
#include "support/FakeSpotReaderHost.h"
#include "support/FakeWorkspace.h"
#include "support/IsolatedHome.h"
#include "ui/collections/CaptureSuggestionCard.h"
#include "ui/collections/CardGrid.h"
#include "ui/collections/ClipboardSectionView.h"
#include "ui/collections/CollectionSectionView.h"
#include "ui/collections/ResourceCard.h"
#include "ui/collections/ShelfRows.h"
#include "ui/collections/SnapshotsView.h"
#include "ui/widgets/EmptyShelfView.h"
#include "ui/widgets/SectionTitle.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <memory>

Q_DECLARE_METATYPE(AddItemKind)

namespace {

// A library file in a fresh folder, a store opened on it and a session controller over the store.
struct Library {
    IsolatedHome home;
    QTemporaryDir dir;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    FakeOpenFolders folders;
    FakeOpenTabs tabs;
    FakeSpotReaderHost readers;
    std::unique_ptr<AppStore> store;
    SessionController *session = nullptr;

    QString url() const { return dir.path() + QStringLiteral("/Corvane/shelf.json"); }

    // Opens the store on a library holding the project, selected.
    AppStore &open(const Project &project)
    {
        PersistedState state;
        state.projects = {project};
        state.selectedProjectID = project.id;
        QDir().mkpath(QFileInfo(url()).absolutePath());
        QFile file(url());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(LibraryFile::encode(state));
        file.close();
        const AppStore::Services services{
            .pasteboard = &pasteboard, .workspace = &workspace, .tabs = &tabs, .folders = &folders};
        store = std::make_unique<AppStore>(url(), services);
        session = new SessionController(store.get(), nullptr);
        return *store;
    }

    void connectReaders() { session->setSpotReaders(&readers); }

    // The selected project as the library file holds it after the pending save.
    std::optional<Project> saved() const
    {
        if (!store->flush())
            return std::nullopt;
        QFile file(url());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const std::optional<PersistedState> state = LibraryFile::decode(file.readAll());
        if (!state || state->projects.empty())
            return std::nullopt;
        return state->projects.front();
    }
};

Project shelf()
{
    Project project;
    project.name = QStringLiteral("Atlas");
    project.symbol = QStringLiteral("folder.fill");
    project.lastOpened = 1000;
    return project;
}

FolderItem folder(const QString &path, const QString &name = QStringLiteral("Folder"))
{
    return FolderItem{Uuid::fresh(), name, path, QStringLiteral("folder.fill")};
}

LinkItem link(const QString &url, std::optional<bool> openOnResume = std::nullopt)
{
    LinkItem made;
    made.title = QStringLiteral("Link");
    made.url = url;
    made.symbol = QStringLiteral("safari.fill");
    made.openOnResume = openOnResume;
    return made;
}

CommandItem command(const QString &text, bool runOnRestore = false, std::optional<bool> managed = std::nullopt)
{
    CommandItem made;
    made.title = QStringLiteral("Command");
    made.command = text;
    made.runOnRestore = runOnRestore;
    made.managedJob = managed;
    return made;
}

DocumentItem document(const QString &path, std::optional<DocumentSpot> spot = std::nullopt)
{
    DocumentItem made;
    made.name = QFileInfo(path).fileName();
    made.path = path;
    made.lastOpened = 1000;
    made.spot = spot;
    return made;
}

QUuid firstId(const Project &project, AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
        return project.folders.front().id;
    case AddItemKind::link:
        return project.links.front().id;
    case AddItemKind::command:
        return project.commands.front().id;
    case AddItemKind::document:
        return project.documents.front().id;
    }
    return {};
}

size_t countOf(const Project &project, AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
        return project.folders.size();
    case AddItemKind::link:
        return project.links.size();
    case AddItemKind::command:
        return project.commands.size();
    case AddItemKind::document:
        return project.documents.size();
    }
    return 0;
}

// The first action of the menu with that text, or null.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

template <class View> void showView(View &view)
{
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

} // namespace

class CollectionsTest : public QObject {
    Q_OBJECT

private slots:
    void datesAreShortAndLocal_data();
    void datesAreShortAndLocal();
    void linkBadges_data();
    void linkBadges();
    void presenceBadges_data();
    void presenceBadges();
    void commandBadgeFollowsItsJob();
    void exitStatusOnTheCard_data();
    void exitStatusOnTheCard();
    void stopRestartAndRunOnARunningJob();
    void removingACommandWithAJob_data();
    void removingACommandWithAJob();
    void jobsLeaveWithTheirCommands_data();
    void jobsLeaveWithTheirCommands();
    void documentSubtitle_data();
    void documentSubtitle();
    void countSubtitle_data();
    void countSubtitle();
    void emptyStates_data();
    void emptyStates();
    void captureSuggestions();
    void cardMenus_data();
    void cardMenus();
    void removeDeletesFromTheLibrary_data();
    void removeDeletesFromTheLibrary();
    void removingADocumentClosesItsReader();
    void removeAndEditWaitForAResume();
    void openOnResumeSwitch();
    void managedJobToggle();
    void revealOutputLog();
    void pinOnlyWithAReader_data();
    void pinOnlyWithAReader();
    void keyboardOpensAndRemoves();
    void openButtonTellsItSwitchesProjects_data();
    void openButtonTellsItSwitchesProjects();
    void deleteMovesFocusToTheNextCard();
    void menuKeysAndSecondaryClick_data();
    void menuKeysAndSecondaryClick();
    void tabWalksEveryCardInOrder();
    void hiddenViewRefreshesWhenShown();
    void switchingProjectsRebindsCards();
    void scrollingBuildsTheRest_data();
    void scrollingBuildsTheRest();
    void longTextsNeverWidenTheView();
    void clipboardRows();
    void clipboardEmptyState();
    void snapshotRows();
    void snapshotsEmptyState();
};

void CollectionsTest::linkBadges_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("opens"); // -1: not set
    QTest::addColumn<QString>("badge");
    QTest::newRow("not set: host without www.") << "https://www.example.com/a?b=c" << -1 << "example.com";
    QTest::newRow("every www. goes") << "https://docs.www.example.org/www." << -1 << "docs.example.org";
    QTest::newRow("twice at the front") << "http://www.www.example.net" << -1 << "example.net";
    QTest::newRow("on: host") << "https://github.com/owner/repo" << 1 << "github.com";
    QTest::newRow("off: Manual") << "https://www.example.com" << 0 << "Manual";
    QTest::newRow("off wins over an unparsable text") << "not a url" << 0 << "Manual";
    QTest::newRow("spaces do not parse") << "not a url" << -1 << "LINK";
    QTest::newRow("no scheme, no host") << "example.com/path" << -1 << "LINK";
    QTest::newRow("no host") << "mailto:someone@example.com" << 1 << "LINK";
    QTest::newRow("empty") << "" << -1 << "LINK";
}

void CollectionsTest::linkBadges()
{
    QFETCH(QString, url);
    QFETCH(int, opens);
    QFETCH(QString, badge);
    Library library;
    Project project = shelf();
    project.links = {link(url, opens < 0 ? std::nullopt : std::optional<bool>(opens == 1))};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::link);
    showView(view);
    ResourceCard *card = view.cardFor(project.links.front().id);
    QVERIFY(card);
    QCOMPARE(card->content().badge, badge);
    QCOMPARE(card->content().subtitle, url);
    QVERIFY(card->content().openOnResume.has_value());
    QCOMPARE(*card->content().openOnResume, opens != 0);
}

void CollectionsTest::presenceBadges_data()
{
    QTest::addColumn<AddItemKind>("kind");
    QTest::addColumn<bool>("exists");
    QTest::newRow("folder there") << AddItemKind::folder << true;
    QTest::newRow("folder gone") << AddItemKind::folder << false;
    QTest::newRow("document there") << AddItemKind::document << true;
    QTest::newRow("document gone") << AddItemKind::document << false;
}

void CollectionsTest::presenceBadges()
{
    QFETCH(AddItemKind, kind);
    QFETCH(bool, exists);
    Library library;
    const QString base = library.dir.path() + QStringLiteral("/items");
    QDir().mkpath(base);
    const QString folderPath = base + QStringLiteral("/present");
    const QString filePath = base + QStringLiteral("/notes.txt");
    if (exists) {
        QDir().mkpath(folderPath);
        QFile file(filePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Project project = shelf();
    project.folders = {folder(folderPath)};
    project.documents = {document(filePath)};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, kind);
    showView(view);
    ResourceCard *card = view.cardFor(firstId(project, kind));
    QVERIFY(card);
    QCOMPARE(card->content().badge, exists ? QStringLiteral("READY") : QStringLiteral("MISSING"));

    // The file system is read again on the next refresh.
    if (exists) {
        QVERIFY(QDir(folderPath).removeRecursively());
        QVERIFY(QFile::remove(filePath));
    } else {
        QDir().mkpath(folderPath);
        QFile file(filePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    store.updateProject(project.id, [](Project &edited) { edited.focusNote = QStringLiteral("next"); });
    QCOMPARE(view.cardFor(firstId(project, kind))->content().badge,
             exists ? QStringLiteral("MISSING") : QStringLiteral("READY"));
}

void CollectionsTest::commandBadgeFollowsItsJob()
{
    Library library;
    Project project = shelf();
    project.commands = {command(QStringLiteral("sleep 30"), true, true), command(QStringLiteral("true"), false)};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::command);
    showView(view);
    const QUuid sleeper = project.commands[0].id;
    ResourceCard *card = view.cardFor(sleeper);
    ResourceCard *other = view.cardFor(project.commands[1].id);
    QVERIFY(card && other);
    // Before the first run: where it runs, and whether it starts on resume.
    QCOMPARE(card->content().badge, QStringLiteral("BACKGROUND"));
    QCOMPARE(card->content().badgeSymbol, QStringLiteral("clock.arrow.circlepath"));
    QCOMPARE(card->content().badgeToolTip, QStringLiteral("In the background (Corvane manages it) · Starts on resume"));
    QCOMPARE(other->content().badge, QStringLiteral("TERMINAL"));
    QVERIFY(other->content().badgeSymbol.isEmpty());
    QCOMPARE(other->content().badgeToolTip, QStringLiteral("Terminal window · Starts when you run it"));
    QCOMPARE(card->openButton()->text(), QStringLiteral("Run"));
    QVERIFY(card->openButton()->isVisible() && !card->stopButton()->isVisible() && !card->restartButton()->isVisible());

    const ManagedJobs::Key key{project.id, sleeper};
    store.jobs().start(project.commands[0], key);
    QCOMPARE(card->content().badge, QStringLiteral("RUNNING"));
    // A running job is stopped or restarted, not run.
    QVERIFY(!card->openButton()->isVisible() && card->stopButton()->isVisible() && card->restartButton()->isVisible());
    std::unique_ptr<QMenu> menu(card->makeMenu(nullptr));
    QVERIFY(actionNamed(menu.get(), QStringLiteral("Stop")) && actionNamed(menu.get(), QStringLiteral("Restart")));
    menu.reset(card->makeCommandMenu(nullptr));
    QCOMPARE(actionTexts(menu.get()).mid(0, 2), (QStringList{QStringLiteral("Stop"), QStringLiteral("Restart")}));
    store.jobs().pause(key);
    QCOMPARE(card->content().badge, QStringLiteral("SUSPENDED"));
    QVERIFY(card->stopButton()->isVisible());
    // Another command's badge does not follow this job.
    QCOMPARE(other->content().badge, QStringLiteral("TERMINAL"));

    store.jobs().shutdown();
    QTRY_VERIFY_WITH_TIMEOUT(store.jobs().jobs().empty(), 10000);
    QCOMPARE(card->content().badge, QStringLiteral("EXITED (signal 15)"));
    QVERIFY(card->openButton()->isVisible() && !card->stopButton()->isVisible());
    menu.reset(card->makeMenu(nullptr));
    QVERIFY(!actionNamed(menu.get(), QStringLiteral("Stop")));
}

void CollectionsTest::exitStatusOnTheCard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<bool>("warning");
    QTest::newRow("success") << "sh -c 'exit 0'"
                             << "EXITED 0" << false;
    QTest::newRow("failure") << "sh -c 'exit 1'"
                             << "EXITED 1" << true;
    QTest::newRow("killed") << "kill -KILL $$"
                            << "KILLED" << true;
}

void CollectionsTest::exitStatusOnTheCard()
{
    QFETCH(QString, text);
    QFETCH(QString, badge);
    QFETCH(bool, warning);
    Library library;
    Project project = shelf();
    project.commands = {command(text, false, true), command(text, false, false)};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::command);
    showView(view);
    for (const CommandItem &item : project.commands)
        store.jobs().start(item, ManagedJobs::Key{project.id, item.id});
    QTRY_VERIFY_WITH_TIMEOUT(store.jobs().jobs().empty(), 10000);
    ResourceCard *card = view.cardFor(project.commands[0].id);
    QCOMPARE(card->content().badge, badge);
    QCOMPARE(card->content().badgeTone == ResourceCard::Content::Tone::warning, warning);
    // A command set to run in a terminal says so, whatever a job of it did before.
    QCOMPARE(view.cardFor(project.commands[1].id)->content().badge, QStringLiteral("TERMINAL"));

    // Running again clears it.
    store.jobs().start(CommandItem{project.commands[0].id, QStringLiteral("Again"), QStringLiteral("sleep 30"),
                                   std::nullopt, false, true},
                       ManagedJobs::Key{project.id, project.commands[0].id});
    QCOMPARE(card->content().badge, QStringLiteral("RUNNING"));
    store.jobs().setStopGrace(std::chrono::milliseconds(200));
    store.jobs().shutdown();
}

void CollectionsTest::stopRestartAndRunOnARunningJob()
{
    Library library;
    Project project = shelf();
    project.commands = {command(QStringLiteral("sleep 300"), false, true)};
    project.commands[0].title = QStringLiteral("Dev server");
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::command);
    showView(view);
    const ManagedJobs::Key key{project.id, project.commands[0].id};
    ResourceCard *card = view.cardFor(key.command);
    QVERIFY(card);
    const auto pidNow = [&] { return store.jobs().jobs().contains(key) ? store.jobs().jobs().at(key).pid : 0; };
    const auto groupGone = [](pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; };

    store.jobs().start(project.commands[0], key);
    const pid_t first = pidNow();
    QVERIFY(first > 0);
    QTest::mouseClick(card->stopButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!store.jobs().jobs().contains(key), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(groupGone(first), 10000);
    QCOMPARE(card->content().badge, QStringLiteral("EXITED (signal 15)"));

    store.jobs().start(project.commands[0], key);
    const pid_t second = pidNow();
    QTest::mouseClick(card->restartButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(pidNow() != 0 && pidNow() != second, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(groupGone(second), 10000);
    QCOMPARE(card->content().badge, QStringLiteral("RUNNING"));

    // Run (Return on the card) on a running job asks, and starts nothing on its own.
    const pid_t third = pidNow();
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key_Return);
    QVERIFY(view.prompt());
    QCOMPARE(view.prompt()->text(), QStringLiteral("Dev server is already running"));
    const QList<QAbstractButton *> buttons = view.prompt()->buttons();
    QStringList texts;
    for (QAbstractButton *button : buttons)
        texts.append(button->text());
    texts.sort();
    QCOMPARE(texts, (QStringList{QStringLiteral("Keep Running"), QStringLiteral("Restart")}));
    QTest::qWait(200); // time for a restart that must not come
    QCOMPARE(store.jobs().jobs().size(), size_t(1));
    QCOMPARE(pidNow(), third);
    QVERIFY(!store.sessionFeedback().contains(project.id));
    view.prompt()->defaultButton()->click(); // keeps it running
    QTRY_VERIFY(!view.prompt());
    QCOMPARE(pidNow(), third);

    QTest::keyClick(card, Qt::Key_Return);
    QVERIFY(view.prompt());
    for (QAbstractButton *button : view.prompt()->buttons()) {
        if (button->text() == QStringLiteral("Restart"))
            button->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(pidNow() != 0 && pidNow() != third, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(groupGone(third), 10000);
    store.jobs().setStopGrace(std::chrono::milliseconds(200));
    store.jobs().shutdown();
}

void CollectionsTest::removingACommandWithAJob_data()
{
    QTest::addColumn<int>("job"); // 0: none, 1: running, 2: suspended
    QTest::addColumn<bool>("confirm");
    QTest::newRow("no job: removed at once") << 0 << true;
    QTest::newRow("running, cancelled") << 1 << false;
    QTest::newRow("running, removed") << 1 << true;
    QTest::newRow("suspended, removed") << 2 << true;
}

void CollectionsTest::removingACommandWithAJob()
{
    QFETCH(int, job);
    QFETCH(bool, confirm);
    Library library;
    Project project = shelf();
    project.commands = {command(QStringLiteral("sleep 300"), false, true),
                        command(QStringLiteral("sleep 300"), false, true)};
    project.commands[0].title = QStringLiteral("Dev server");
    AppStore &store = library.open(project);
    store.jobs().setStopGrace(std::chrono::milliseconds(300));
    CollectionSectionView view(&store, library.session, AddItemKind::command);
    showView(view);
    const ManagedJobs::Key key{project.id, project.commands[0].id};
    const ManagedJobs::Key other{project.id, project.commands[1].id};
    store.jobs().start(project.commands[1], other);
    pid_t pid = 0;
    if (job > 0) {
        store.jobs().start(project.commands[0], key);
        pid = store.jobs().jobs().at(key).pid;
        if (job == 2)
            store.jobs().pause(key);
    }
    ResourceCard *card = view.cardFor(key.command);
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key_Delete);

    if (job > 0) {
        QVERIFY(view.prompt());
        QCOMPARE(view.prompt()->text(), QStringLiteral("Remove “Dev server”?"));
        QCOMPARE(view.prompt()->informativeText(),
                 QStringLiteral("Its background job is running and will be stopped."));
        // Nothing happens before the answer, and Return alone does not remove.
        QCOMPARE(store.selectedProject()->commands.size(), size_t(2));
        QVERIFY(view.prompt()->defaultButton()->text() == QStringLiteral("Cancel"));
        for (QAbstractButton *button : view.prompt()->buttons()) {
            if (button->text() == (confirm ? QStringLiteral("Remove") : QStringLiteral("Cancel")))
                button->click();
        }
    } else {
        QVERIFY(!view.prompt());
    }
    QCOMPARE(store.selectedProject()->commands.size(), confirm ? size_t(1) : size_t(2));
    if (job > 0 && confirm) {
        QTRY_VERIFY_WITH_TIMEOUT(!store.jobs().jobs().contains(key), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(::kill(-pid, 0) != 0 && errno == ESRCH, 10000);
    } else if (job > 0) {
        QTest::qWait(200); // time for a stop that must not come
        QVERIFY(store.jobs().jobs().contains(key));
        QCOMPARE(::kill(-pid, 0), 0);
    }
    // The other command's job is not touched.
    QVERIFY(store.jobs().jobs().contains(other));
    store.jobs().shutdown();
}

void CollectionsTest::jobsLeaveWithTheirCommands_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("stops");
    QTest::newRow("command removed from the shelf") << "remove" << true;
    QTest::newRow("project deleted") << "delete" << true;
    QTest::newRow("library read again without it") << "reload" << true;
    QTest::newRow("another command removed") << "remove other" << false;
    QTest::newRow("command edited") << "edit" << false;
    QTest::newRow("library unreadable") << "unreadable" << false;
}

void CollectionsTest::jobsLeaveWithTheirCommands()
{
    QFETCH(QString, change);
    QFETCH(bool, stops);
    Library library;
    Project project = shelf();
    project.commands = {command(QStringLiteral("sleep 300"), false, true), command(QStringLiteral("true"))};
    Project kept = shelf();
    kept.name = QStringLiteral("Kept");
    AppStore &store = library.open(project);
    store.jobs().setStopGrace(std::chrono::milliseconds(300));
    QVERIFY(store.addProject(kept.name, QString()));
    const ManagedJobs::Key key{project.id, project.commands[0].id};
    store.jobs().start(project.commands[0], key);
    const pid_t pid = store.jobs().jobs().at(key).pid;

    if (change == QLatin1String("remove")) {
        store.updateProject(project.id, [](Project &changed) { changed.commands.erase(changed.commands.begin()); });
    } else if (change == QLatin1String("remove other")) {
        store.updateProject(project.id, [](Project &changed) { changed.commands.pop_back(); });
    } else if (change == QLatin1String("edit")) {
        store.updateProject(project.id,
                            [](Project &changed) { changed.commands[0].title = QStringLiteral("Renamed"); });
    } else if (change == QLatin1String("delete")) {
        QVERIFY(store.deleteProject(project.id));
    } else {
        QVERIFY(store.flush());
        QFile file(library.url());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (change == QLatin1String("reload")) {
            Project without = project;
            without.commands.erase(without.commands.begin());
            PersistedState state;
            state.projects = {without};
            state.selectedProjectID = project.id;
            file.write(LibraryFile::encode(state));
        } else {
            // Damaged, with no backup to fall back on.
            file.write("{ not a library");
            QFile::remove(library.url() + QStringLiteral(".backup"));
        }
        file.close();
        store.loadLibrary();
        QCOMPARE(store.libraryUnavailable(), change == QLatin1String("unreadable"));
    }
    if (stops) {
        QTRY_VERIFY_WITH_TIMEOUT(!store.jobs().jobs().contains(key), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(::kill(-pid, 0) != 0 && errno == ESRCH, 10000);
    } else {
        QTest::qWait(300); // time for a stop that must not come
        QVERIFY(store.jobs().jobs().contains(key));
        QCOMPARE(::kill(-pid, 0), 0);
    }
    store.jobs().shutdown();
}

void CollectionsTest::documentSubtitle_data()
{
    QTest::addColumn<bool>("hasSpot");
    QTest::addColumn<bool>("byPage");
    QTest::addColumn<double>("where");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("no spot: the path") << false << true << 0.0 << ""
                                       << "/docs/paper.pdf";
    QTest::newRow("page, no note") << true << true << 12.0 << ""
                                   << "Page 12";
    QTest::newRow("page and note") << true << true << 3.0 << "methods"
                                   << "Page 3 · methods";
    QTest::newRow("time and note") << true << false << 65.0 << "chorus"
                                   << "1:05 · chorus";
}

void CollectionsTest::documentSubtitle()
{
    QFETCH(bool, hasSpot);
    QFETCH(bool, byPage);
    QFETCH(double, where);
    QFETCH(QString, note);
    QFETCH(QString, subtitle);
    Library library;
    Project project = shelf();
    std::optional<DocumentSpot> spot;
    if (hasSpot)
        spot = DocumentSpot{byPage ? DocumentSpot::Position::page(int(where)) : DocumentSpot::Position::seconds(where),
                            note};
    project.documents = {document(QStringLiteral("/docs/paper.pdf"), spot)};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::document);
    showView(view);
    ResourceCard *card = view.cardFor(project.documents.front().id);
    QVERIFY(card);
    QCOMPARE(card->content().subtitle, subtitle);
    QCOMPARE(card->content().title, QStringLiteral("paper.pdf"));
}

void CollectionsTest::countSubtitle_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("none") << 0 << "0 saved items";
    QTest::newRow("one") << 1 << "1 saved item";
    QTest::newRow("two") << 2 << "2 saved items";
}

void CollectionsTest::countSubtitle()
{
    QFETCH(int, count);
    QFETCH(QString, subtitle);
    Library library;
    Project project = shelf();
    for (int i = 0; i < count; ++i)
        project.commands.push_back(command(QStringLiteral("make")));
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::command);
    showView(view);
    QCOMPARE(view.sectionTitle()->subtitleLabel()->text(), subtitle);
    QCOMPARE(view.emptyPanel()->isVisible(), count == 0);
    QCOMPARE(view.grid()->isVisible(), count > 0);
}

void CollectionsTest::emptyStates_data()
{
    QTest::addColumn<AddItemKind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("action");
    QTest::newRow("folders") << AddItemKind::folder << "No folders yet"
                             << "Keep the folders you reach for with this project in one place."
                             << "Add Folder";
    QTest::newRow("tabs") << AddItemKind::link << "No browser tabs yet"
                          << "Save reference pages and tools, then reopen them together when you resume."
                          << "Add Browser Tab";
    QTest::newRow("commands") << AddItemKind::command << "No commands yet"
                              << "Build a command deck for servers, builds, tests, and other repeatable work."
                              << "Add Command";
    QTest::newRow("documents") << AddItemKind::document << "No documents yet"
                               << "Pin the files that matter so they never get buried in Recent Items."
                               << "Add Document";
}

void CollectionsTest::emptyStates()
{
    QFETCH(AddItemKind, kind);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, action);
    Library library;
    AppStore &store = library.open(shelf());
    CollectionSectionView view(&store, library.session, kind);
    showView(view);
    QCOMPARE(view.kind(), kind);
    QVERIFY(view.emptyPanel()->isVisible());
    QCOMPARE(view.emptyView()->titleLabel()->text(), title);
    QCOMPARE(view.emptyView()->messageLabel()->text(), message);
    QCOMPARE(view.emptyView()->actionButton()->text(), action);
    QCOMPARE(view.sectionTitle()->actionButton()->text(), action);

    QSignalSpy requests(&view, &CollectionSectionView::addItemRequested);
    QTest::mouseClick(view.emptyView()->actionButton(), Qt::LeftButton);
    QTest::mouseClick(view.sectionTitle()->actionButton(), Qt::LeftButton);
    QCOMPARE(requests.count(), 2);
    for (const QList<QVariant> &request : std::as_const(requests))
        QCOMPARE(request.at(0).value<AddItemKind>(), kind);
}

void CollectionsTest::captureSuggestions()
{
    Library library;
    library.folders.folders = {QStringLiteral("/srv/site"), QStringLiteral("/home/me/notes")};
    library.tabs.tabs = {link(QStringLiteral("https://www.example.com/docs"))};
    Project project = shelf();
    project.folders = {folder(QStringLiteral("/srv/site"))};
    AppStore &store = library.open(project);

    CollectionSectionView folders(&store, library.session, AddItemKind::folder);
    CollectionSectionView tabs(&store, library.session, AddItemKind::link);
    CollectionSectionView commands(&store, library.session, AddItemKind::command);
    CollectionSectionView documents(&store, library.session, AddItemKind::document);
    QVERIFY(!commands.suggestion());
    QVERIFY(!documents.suggestion());
    QVERIFY(folders.suggestion());
    QVERIFY(tabs.suggestion());
    QCOMPARE(folders.suggestion()->titleLabel()->text(), QStringLiteral("Use what’s already open"));
    QCOMPARE(folders.suggestion()->messageLabel()->text(),
             QStringLiteral("Add every open file manager window to this shelf in one step."));
    QCOMPARE(folders.suggestion()->button()->text(), QStringLiteral("Capture Folder Windows"));
    QCOMPARE(folders.suggestion()->symbol(), QStringLiteral("macwindow.on.rectangle"));
    QCOMPARE(tabs.suggestion()->titleLabel()->text(), QStringLiteral("Bring in your open browser session"));
    QCOMPARE(tabs.suggestion()->messageLabel()->text(),
             QStringLiteral("Capture the tabs open in your browser, then restore them with this project."));
    QCOMPARE(tabs.suggestion()->button()->text(), QStringLiteral("Capture Open Tabs"));
    QCOMPARE(tabs.suggestion()->symbol(), QStringLiteral("safari.fill"));

    // Shown with items as well as without.
    showView(folders);
    QVERIFY(folders.suggestion()->isVisible());
    QTest::mouseClick(folders.suggestion()->button(), Qt::LeftButton);
    QCOMPARE(store.selectedProject()->folders.size(), size_t(2));
    QCOMPARE(store.selectedProject()->folders.back().path, QStringLiteral("/home/me/notes"));
    // The new folder's card appears without a reselect.
    QVERIFY(folders.cardFor(store.selectedProject()->folders.back().id));
    QCOMPARE(folders.sectionTitle()->subtitleLabel()->text(), QStringLiteral("2 saved items"));

    showView(tabs);
    QVERIFY(tabs.suggestion()->isVisible());
    QTest::mouseClick(tabs.suggestion()->button(), Qt::LeftButton);
    QCOMPARE(store.selectedProject()->links.size(), size_t(1));
    QCOMPARE(tabs.cardFor(store.selectedProject()->links.front().id)->content().badge, QStringLiteral("example.com"));
}

void CollectionsTest::cardMenus_data()
{
    QTest::addColumn<AddItemKind>("kind");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("folder") << AddItemKind::folder
                            << QStringList{"Edit…", "Copy", "Show in File Manager", "—", "Remove"};
    QTest::newRow("link") << AddItemKind::link << QStringList{"Open on Resume", "—", "Edit…", "Copy", "—", "Remove"};
    QTest::newRow("command")
        << AddItemKind::command
        << QStringList{"Start on Resume", "—", "Edit…", "Copy", "—", "Run in the Background Next Time", "—", "Remove"};
    QTest::newRow("document") << AddItemKind::document
                              << QStringList{"Edit…", "Copy", "Show in File Manager", "—", "Remove"};
}

void CollectionsTest::cardMenus()
{
    QFETCH(AddItemKind, kind);
    QFETCH(QStringList, items);
    Library library;
    Project project = shelf();
    project.folders = {folder(QStringLiteral("/srv/site"))};
    project.links = {link(QStringLiteral("https://example.com/x"))};
    project.commands = {command(QStringLiteral("make test"))};
    project.documents = {document(QStringLiteral("/docs/plan.odt"))};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, kind);
    showView(view);
    ResourceCard *card = view.cardFor(firstId(project, kind));
    QVERIFY(card);
    std::unique_ptr<QMenu> menu(card->makeMenu(nullptr));
    QCOMPARE(actionTexts(menu.get()), items);
    QCOMPARE(card->openButton()->text(), kind == AddItemKind::command ? QStringLiteral("Run") : QStringLiteral("Open"));
    QCOMPARE(card->copyButton()->accessibleName(), QStringLiteral("Copy"));
    QCOMPARE(card->copyButton()->toolTip(), QStringLiteral("Copy"));
    QCOMPARE(card->moreButton()->accessibleName(), QStringLiteral("More actions"));

    // Copy, from the button and from the menu, puts the path, address or command on the clipboard.
    const QString value = card->content().subtitle;
    QTest::mouseClick(card->copyButton(), Qt::LeftButton);
    QCOMPARE(library.pasteboard.text.value_or(QString()), value);
    library.pasteboard.text.reset();
    actionNamed(menu.get(), QStringLiteral("Copy"))->trigger();
    QCOMPARE(library.pasteboard.text.value_or(QString()), value);

    QSignalSpy edits(&view, &CollectionSectionView::editItemRequested);
    actionNamed(menu.get(), QStringLiteral("Edit…"))->trigger();
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.at(0).at(0).value<AddItemKind>(), kind);
    QCOMPARE(edits.at(0).at(1).value<QUuid>(), firstId(project, kind));

    if (QAction *reveal = actionNamed(menu.get(), QStringLiteral("Show in File Manager"))) {
        reveal->trigger();
        QCOMPARE(library.workspace.revealed, QStringList{value});
    }
}

void CollectionsTest::removeDeletesFromTheLibrary_data()
{
    QTest::addColumn<AddItemKind>("kind");
    for (AddItemKind kind : AddItemKinds::allCases())
        QTest::newRow(qPrintable(AddItemKinds::rawValue(kind))) << kind;
}

void CollectionsTest::removeDeletesFromTheLibrary()
{
    QFETCH(AddItemKind, kind);
    Library library;
    Project project = shelf();
    project.folders = {folder(QStringLiteral("/a")), folder(QStringLiteral("/b"))};
    project.links = {link(QStringLiteral("https://a.example")), link(QStringLiteral("https://b.example"))};
    project.commands = {command(QStringLiteral("make a")), command(QStringLiteral("make b"))};
    project.documents = {document(QStringLiteral("/a.txt")), document(QStringLiteral("/b.txt"))};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, kind);
    showView(view);
    const QUuid first = firstId(project, kind);
    ResourceCard *card = view.cardFor(first);
    QVERIFY(card);
    std::unique_ptr<QMenu> menu(card->makeMenu(nullptr));
    actionNamed(menu.get(), QStringLiteral("Remove"))->trigger();

    const std::optional<Project> saved = library.saved();
    QVERIFY(saved);
    QCOMPARE(countOf(*saved, kind), size_t(1));
    QVERIFY(firstId(*saved, kind) != first);
    // Only this kind's list changed.
    for (AddItemKind other : AddItemKinds::allCases()) {
        if (other != kind)
            QCOMPARE(countOf(*saved, other), size_t(2));
    }
    QCOMPARE(view.sectionTitle()->subtitleLabel()->text(), QStringLiteral("1 saved item"));
    QTRY_VERIFY(!view.cardFor(first));
}

void CollectionsTest::removingADocumentClosesItsReader()
{
    Library library;
    Project project = shelf();
    project.documents = {document(QStringLiteral("/docs/a.pdf")), document(QStringLiteral("/docs/b.pdf"))};
    AppStore &store = library.open(project);
    library.connectReaders();
    library.readers.open = {{project.id, project.documents[0].id}, {project.id, project.documents[1].id}};
    CollectionSectionView view(&store, library.session, AddItemKind::document);
    showView(view);
    std::unique_ptr<QMenu> menu(view.cardFor(project.documents[0].id)->makeMenu(nullptr));
    actionNamed(menu.get(), QStringLiteral("Remove"))->trigger();
    const std::set<FakeSpotReaderHost::Key> stillOpen{{project.id, project.documents[1].id}};
    QCOMPARE(library.readers.open, stillOpen);
    QCOMPARE(store.selectedProject()->documents.size(), size_t(1));
}

void CollectionsTest::removeAndEditWaitForAResume()
{
    Library library;
    Project project = shelf();
    project.folders = {folder(QStringLiteral("/a"))};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::folder);
    showView(view);
    ResourceCard *card = view.cardFor(project.folders[0].id);
    QVERIFY(card);
    card->setFocus();

    store.setIsRestoring(true);
    std::unique_ptr<QMenu> menu(card->makeMenu(nullptr));
    QVERIFY(!actionNamed(menu.get(), QStringLiteral("Remove"))->isEnabled());
    QVERIFY(!actionNamed(menu.get(), QStringLiteral("Edit…"))->isEnabled());
    QTest::keyClick(card, Qt::Key_Delete);
    QCOMPARE(store.selectedProject()->folders.size(), size_t(1));

    store.setIsRestoring(false);
    menu.reset(card->makeMenu(nullptr));
    QVERIFY(actionNamed(menu.get(), QStringLiteral("Remove"))->isEnabled());
    QVERIFY(actionNamed(menu.get(), QStringLiteral("Edit…"))->isEnabled());
}

void CollectionsTest::openOnResumeSwitch()
{
    Library library;
    Project project = shelf();
    project.links = {link(QStringLiteral("https://www.example.com")), link(QStringLiteral("https://other.example"))};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::link);
    showView(view);
    const QUuid id = project.links[0].id;

    std::unique_ptr<QMenu> menu(view.cardFor(id)->makeMenu(nullptr));
    QAction *opens = actionNamed(menu.get(), QStringLiteral("Open on Resume"));
    QVERIFY(opens && opens->isCheckable());
    QVERIFY(opens->isChecked()); // not set counts as on
    opens->trigger();
    std::optional<Project> saved = library.saved();
    QVERIFY(saved);
    QCOMPARE(saved->links[0].openOnResume, std::optional<bool>(false));
    QCOMPARE(saved->links[1].openOnResume, std::optional<bool>());
    QCOMPARE(view.cardFor(id)->content().badge, QStringLiteral("Manual"));

    menu.reset(view.cardFor(id)->makeMenu(nullptr));
    opens = actionNamed(menu.get(), QStringLiteral("Open on Resume"));
    QVERIFY(!opens->isChecked());
    opens->trigger();
    saved = library.saved();
    QCOMPARE(saved->links[0].openOnResume, std::optional<bool>(true));
    QCOMPARE(view.cardFor(id)->content().badge, QStringLiteral("example.com"));
}

void CollectionsTest::managedJobToggle()
{
    Library library;
    Project project = shelf();
    project.commands = {command(QStringLiteral("npm run dev"))};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::command);
    showView(view);
    ResourceCard *card = view.cardFor(project.commands[0].id);
    QVERIFY(card);

    // The secondary-click menu and the card's own menu offer the same choice.
    std::unique_ptr<QMenu> context(card->makeCommandMenu(nullptr));
    QCOMPARE(actionTexts(context.get()), QStringList{QStringLiteral("Run in the Background Next Time")});
    context->actions().front()->trigger();
    std::optional<Project> saved = library.saved();
    QVERIFY(saved);
    QCOMPARE(saved->commands[0].managedJob, std::optional<bool>(true));

    context.reset(card->makeCommandMenu(nullptr));
    QCOMPARE(actionTexts(context.get()),
             (QStringList{QStringLiteral("Reveal Output Log"), QStringLiteral("Run in Terminal Next Time")}));
    std::unique_ptr<QMenu> menu(card->makeMenu(nullptr));
    actionNamed(menu.get(), QStringLiteral("Run in Terminal Next Time"))->trigger();
    saved = library.saved();
    QCOMPARE(saved->commands[0].managedJob, std::optional<bool>(false));

    // Starting on resume is a switch of the card's menu, and a glyph in its badge.
    QVERIFY(card->content().badgeSymbol.isEmpty());
    menu.reset(card->makeMenu(nullptr));
    QAction *starts = actionNamed(menu.get(), QStringLiteral("Start on Resume"));
    QVERIFY(starts && starts->isCheckable() && !starts->isChecked());
    starts->trigger();
    saved = library.saved();
    QVERIFY(saved->commands[0].runOnRestore);
    QCOMPARE(card->content().badgeSymbol, QStringLiteral("clock.arrow.circlepath"));
    QCOMPARE(card->content().badgeToolTip, QStringLiteral("Terminal window · Starts on resume"));
}

void CollectionsTest::revealOutputLog()
{
    Library library;
    Project project = shelf();
    project.commands = {command(QStringLiteral("npm run dev"), false, true)};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::command);
    showView(view);
    ResourceCard *card = view.cardFor(project.commands[0].id);
    QVERIFY(card);

    std::unique_ptr<QMenu> menu(card->makeCommandMenu(nullptr));
    QAction *reveal = actionNamed(menu.get(), QStringLiteral("Reveal Output Log"));
    QVERIFY(reveal);
    QVERIFY(!reveal->isEnabled()); // never ran

    // The log is named after the command, in the project's log folder.
    const ManagedJobs::Key key{project.id, project.commands[0].id};
    store.jobs().start(
        CommandItem{key.command, QStringLiteral("Dev server"), QStringLiteral("echo ready"), std::nullopt, false, true},
        key);
    QTRY_VERIFY_WITH_TIMEOUT(store.jobs().jobs().empty(), 10000);
    const QString log = ManagedJobs::logFolder(store.jobs().logRoot(), project.id) + QStringLiteral("/Dev server.log");
    QTRY_COMPARE(card->content().logPath, log);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("ready\n"));

    menu.reset(card->makeCommandMenu(nullptr));
    reveal = actionNamed(menu.get(), QStringLiteral("Reveal Output Log"));
    QVERIFY(reveal->isEnabled());
    reveal->trigger();
    QCOMPARE(library.workspace.revealed, QStringList{log});
    // The keyboard's way to the same item.
    std::unique_ptr<QMenu> cardMenu(card->makeMenu(nullptr));
    QVERIFY(actionNamed(cardMenu.get(), QStringLiteral("Reveal Output Log"))->isEnabled());
}

void CollectionsTest::pinOnlyWithAReader_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("reader");
    QTest::addColumn<bool>("pin");
    QTest::newRow("pdf with the reader") << "/docs/paper.pdf" << true << true;
    QTest::newRow("video with the reader") << "/media/talk.mp4" << true << true;
    QTest::newRow("pdf without the reader") << "/docs/paper.pdf" << false << false;
    QTest::newRow("text with the reader") << "/docs/notes.txt" << true << false;
}

void CollectionsTest::pinOnlyWithAReader()
{
    QFETCH(QString, path);
    QFETCH(bool, reader);
    QFETCH(bool, pin);
    Library library;
    // The file must exist: a missing document is not opened, not even to pin a spot.
    path.prepend(library.dir.path());
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    Project project = shelf();
    project.documents = {document(path)};
    AppStore &store = library.open(project);
    if (reader)
        library.connectReaders();
    CollectionSectionView view(&store, library.session, AddItemKind::document);
    showView(view);
    ResourceCard *card = view.cardFor(project.documents[0].id);
    QVERIFY(card);
    QCOMPARE(card->pinButton()->isVisible(), pin);
    if (!pin)
        return;
    QCOMPARE(card->pinButton()->text(), QStringLiteral("Pin This Spot…"));
    QTest::mouseClick(card->pinButton(), Qt::LeftButton);
    // The reader opens for editing even though no spot is pinned yet.
    QTRY_COMPARE(library.readers.shown, (QList<FakeSpotReaderHost::Key>{{project.id, project.documents[0].id}}));
    QTRY_VERIFY(!store.isRestoring());
}

void CollectionsTest::keyboardOpensAndRemoves()
{
    Library library;
    const QString first = library.dir.path() + QStringLiteral("/first");
    const QString second = library.dir.path() + QStringLiteral("/second");
    QDir().mkpath(first);
    QDir().mkpath(second);
    Project project = shelf();
    project.folders = {folder(first), folder(second)};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::folder);
    showView(view);
    ResourceCard *card = view.cardFor(project.folders[1].id);
    QVERIFY(card);
    QVERIFY(card->focusPolicy() & Qt::TabFocus);
    card->setFocus(Qt::TabFocusReason);
    QVERIFY(card->hasFocus());

    QTest::keyClick(card, Qt::Key_Return);
    QTRY_COMPARE(library.workspace.openedFolders, QStringList{second});
    QTRY_VERIFY(!store.isRestoring());

    // On a focused button of the card, Return presses that button and Delete removes nothing.
    card->copyButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card->copyButton(), Qt::Key_Return);
    QCOMPARE(library.pasteboard.text, std::optional<QString>(second));
    QTest::keyClick(card->copyButton(), Qt::Key_Delete);
    QCOMPARE(store.selectedProject()->folders.size(), size_t(2));
    QCOMPARE(library.workspace.openedFolders, QStringList{second});

    card->setFocus(Qt::TabFocusReason);

    QTest::keyClick(card, Qt::Key_Delete);
    const std::optional<Project> saved = library.saved();
    QVERIFY(saved);
    QCOMPARE(saved->folders.size(), size_t(1));
    QCOMPARE(saved->folders[0].path, first);
}

void CollectionsTest::openButtonTellsItSwitchesProjects_data()
{
    QTest::addColumn<AddItemKind>("kind");
    QTest::addColumn<bool>("otherActive");
    for (AddItemKind kind : AddItemKinds::allCases())
        QTest::newRow(AddItemKinds::rawValue(kind).toUtf8() + ", another project active") << kind << true;
    QTest::newRow("folder, no project active") << AddItemKind::folder << false;
}

void CollectionsTest::openButtonTellsItSwitchesProjects()
{
    QFETCH(AddItemKind, kind);
    QFETCH(bool, otherActive);

    Library library;
    const QString path = library.dir.path() + QStringLiteral("/item");
    if (kind == AddItemKind::document) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QDir().mkpath(path);
    }
    Project project = shelf();
    project.name = QStringLiteral("R&D Atlas");
    project.folders = {folder(path)};
    project.links = {link(QStringLiteral("https://a.example"))};
    project.commands = {command(QStringLiteral("true"))};
    project.documents = {document(path)};
    Project other = shelf();
    other.name = QStringLiteral("Other");
    other.continuity = Continuity{};
    other.continuity->active = otherActive;
    AppStore &store = library.open(project);
    store.setProjects({store.projects().front(), other});
    CollectionSectionView view(&store, library.session, kind);
    showView(view);
    ResourceCard *card = view.cardFor(firstId(project, kind));
    QVERIFY(card);
    QCOMPARE(card->openButton()->toolTip(), QStringLiteral("Opens this item and makes R&D Atlas the active project"));

    // Once it is the active project, the button only opens.
    QTest::mouseClick(card->openButton(), Qt::LeftButton);
    QTRY_COMPARE(store.activeID(), std::optional(project.id));
    QTRY_COMPARE(card->openButton()->toolTip(), QString());
}

void CollectionsTest::deleteMovesFocusToTheNextCard()
{
    Library library;
    Project project = shelf();
    project.links = {link(QStringLiteral("https://a.example")), link(QStringLiteral("https://b.example")),
                     link(QStringLiteral("https://c.example"))};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::link);
    showView(view);
    view.cardFor(project.links[0].id)->setFocus(Qt::TabFocusReason);
    // Removing one card after another from the keyboard alone.
    for (int removed = 1; removed <= 3; ++removed) {
        auto *focused = qobject_cast<ResourceCard *>(QApplication::focusWidget());
        QVERIFY2(focused, qPrintable(QStringLiteral("after %1 removals").arg(removed - 1)));
        QCOMPARE(focused->itemId(), project.links[size_t(removed - 1)].id);
        QTest::keyClick(focused, Qt::Key_Delete);
        QCOMPARE(store.selectedProject()->links.size(), size_t(3 - removed));
    }
}

void CollectionsTest::menuKeysAndSecondaryClick_data()
{
    QTest::addColumn<AddItemKind>("kind");
    QTest::addColumn<int>("how"); // 0: Shift+F10, 1: the menu key, 2: a secondary click
    QTest::addColumn<QString>("firstItem");
    QTest::newRow("folder, Shift+F10") << AddItemKind::folder << 0 << "Edit…";
    QTest::newRow("link, menu key") << AddItemKind::link << 1 << "Open on Resume";
    QTest::newRow("command, menu key") << AddItemKind::command << 1 << "Start on Resume";
    QTest::newRow("command, secondary click") << AddItemKind::command << 2 << "Run in the Background Next Time";
}

void CollectionsTest::menuKeysAndSecondaryClick()
{
    QFETCH(AddItemKind, kind);
    QFETCH(int, how);
    QFETCH(QString, firstItem);
    Library library;
    Project project = shelf();
    project.folders = {folder(QStringLiteral("/srv/site"))};
    project.links = {link(QStringLiteral("https://example.com/x"))};
    project.commands = {command(QStringLiteral("make test"))};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, kind);
    showView(view);
    ResourceCard *card = view.cardFor(firstId(project, kind));
    QVERIFY(card);
    card->setFocus(Qt::TabFocusReason);
    QVERIFY(!card->findChild<QMenu *>());
    if (how == 0) {
        QTest::keyClick(card, Qt::Key_F10, Qt::ShiftModifier);
    } else if (how == 1) {
        QTest::keyClick(card, Qt::Key_Menu);
    } else {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), card->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(card, &click);
    }
    QCoreApplication::processEvents();
    QCOMPARE(card->findChildren<QMenu *>().size(), 1); // one menu, not one per event
    QMenu *menu = card->findChild<QMenu *>();
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!menu->actions().isEmpty());
    QCOMPARE(menu->actions().front()->text(), firstItem);
    menu->close();
}

void CollectionsTest::tabWalksEveryCardInOrder()
{
    Library library;
    Project project = shelf();
    for (int i = 0; i < 40; ++i)
        project.folders.push_back(folder(QStringLiteral("/f/%1").arg(i), QStringLiteral("Folder %1").arg(i)));
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::folder);
    view.resize(700, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Only what the viewport shows is built at first.
    QVERIFY(view.grid()->built().size() < 40);

    ResourceCard *first = view.cardFor(project.folders[0].id);
    QVERIFY(first);
    first->setFocus(Qt::TabFocusReason);
    QList<QUuid> reached{project.folders[0].id};
    for (int press = 0; press < 400 && reached.size() < 40; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (auto *card = qobject_cast<ResourceCard *>(QApplication::focusWidget()))
            reached.append(card->itemId());
    }
    QList<QUuid> expected;
    for (const FolderItem &item : project.folders)
        expected.append(item.id);
    QCOMPARE(reached, expected);
}

void CollectionsTest::hiddenViewRefreshesWhenShown()
{
    Library library;
    Project project = shelf();
    project.folders = {folder(QStringLiteral("/a"), QStringLiteral("Alpha"))};
    AppStore &store = library.open(project);
    CollectionSectionView view(&store, library.session, AddItemKind::folder);
    showView(view);
    ResourceCard *card = view.cardFor(project.folders[0].id);
    QVERIFY(card);
    view.hide();

    store.updateProject(project.id, [](Project &edited) {
        edited.folders[0].name = QStringLiteral("Renamed");
        edited.folders.push_back(folder(QStringLiteral("/b"), QStringLiteral("Beta")));
    });
    QVERIFY(view.isStale());
    QCOMPARE(view.sectionTitle()->subtitleLabel()->text(), QStringLiteral("1 saved item"));
    QCOMPARE(card->content().title, QStringLiteral("Alpha"));

    view.show();
    QVERIFY(!view.isStale());
    QCOMPARE(view.sectionTitle()->subtitleLabel()->text(), QStringLiteral("2 saved items"));
    // The same card is kept for the same item; only its texts change.
    QCOMPARE(view.cardFor(project.folders[0].id), card);
    QCOMPARE(card->content().title, QStringLiteral("Renamed"));

    // Another project selected while hidden shows up too.
    Project other = shelf();
    other.name = QStringLiteral("Other");
    std::vector<Project> projects = store.projects();
    projects.push_back(other);
    store.setProjects(projects);
    view.hide();
    store.setSelectedProjectID(other.id);
    QCOMPARE(view.sectionTitle()->subtitleLabel()->text(), QStringLiteral("2 saved items"));
    view.show();
    QCOMPARE(view.sectionTitle()->subtitleLabel()->text(), QStringLiteral("0 saved items"));
    QVERIFY(view.emptyPanel()->isVisible());
}

void CollectionsTest::switchingProjectsRebindsCards()
{
    Library library;
    Project first = shelf();
    first.folders = {folder(QStringLiteral("/a1"), QStringLiteral("A1")),
                     folder(QStringLiteral("/a2"), QStringLiteral("A2"))};
    Project second = shelf();
    second.name = QStringLiteral("Second");
    second.folders = {folder(QStringLiteral("/b1"), QStringLiteral("B1"))};
    AppStore &store = library.open(first);
    std::vector<Project> projects = store.projects();
    projects.push_back(second);
    store.setProjects(projects);
    CollectionSectionView view(&store, library.session, AddItemKind::folder);
    showView(view);
    QVERIFY(view.cardFor(first.folders[1].id));

    store.setSelectedProjectID(second.id);
    QTRY_COMPARE(view.grid()->built().size(), 1);
    QVERIFY(!view.cardFor(first.folders[0].id));
    ResourceCard *card = view.cardFor(second.folders[0].id);
    QVERIFY(card);
    QCOMPARE(card->content().title, QStringLiteral("B1"));
    QCOMPARE(card->content().subtitle, QStringLiteral("/b1"));

    // Actions go to the item the card now shows.
    QTest::mouseClick(card->copyButton(), Qt::LeftButton);
    QCOMPARE(library.pasteboard.text, std::optional<QString>(QStringLiteral("/b1")));
    std::unique_ptr<QMenu> menu(card->makeMenu(nullptr));
    actionNamed(menu.get(), QStringLiteral("Remove"))->trigger();
    QVERIFY(store.selectedProject()->folders.empty());
    QCOMPARE(store.projects().front().folders.size(), size_t(2));

    store.setSelectedProjectID(first.id);
    QCOMPARE(view.cardFor(first.folders[1].id)->content().title, QStringLiteral("A2"));
}

void CollectionsTest::scrollingBuildsTheRest_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("folders") << "folders";
    QTest::newRow("clipboard") << "clipboard";
    QTest::newRow("snapshots") << "snapshots";
}

void CollectionsTest::scrollingBuildsTheRest()
{
    QFETCH(QString, screen);
    Library library;
    Project project = shelf();
    for (int i = 0; i < 60; ++i) {
        project.folders.push_back(folder(QStringLiteral("/f/%1").arg(i)));
        project.clips.push_back(ClipboardClip{Uuid::fresh(), QStringLiteral("clip %1").arg(i), 1000.0 + i});
        ProjectSnapshot snapshot;
        snapshot.name = QStringLiteral("Snapshot %1").arg(i);
        project.snapshots.push_back(snapshot);
    }
    AppStore &store = library.open(project);
    std::unique_ptr<SectionPage> view;
    QUuid last;
    if (screen == QLatin1String("folders")) {
        view = std::make_unique<CollectionSectionView>(&store, library.session, AddItemKind::folder);
        last = project.folders.back().id;
    } else if (screen == QLatin1String("clipboard")) {
        view = std::make_unique<ClipboardSectionView>(&store);
        last = project.clips.back().id;
    } else {
        view = std::make_unique<SnapshotsView>(&store, library.session);
        last = project.snapshots.back().id;
    }
    // Wider than the clipboard's and snapshots' column.
    view->resize(1100, 450);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    CardGrid *grid = view->findChild<CardGrid *>();
    QVERIFY(grid);
    QVERIFY(grid->built().size() < 60);
    // The page is as tall as every row from the first layout on, so the last one can be scrolled
    // to and gets built.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(grid->height(), grid->heightForWidth(grid->width()));
    QVERIFY(!grid->widgetFor(last));

    QScrollBar *bar = view->scrollArea()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    QTRY_VERIFY(grid->widgetFor(last));
    QCOMPARE(grid->built().size(), 60);
    QCOMPARE(grid->widgetFor(last)->geometry(), grid->slotRect(59));
    QVERIFY(grid->rect().contains(grid->slotRect(59)));
}

void CollectionsTest::longTextsNeverWidenTheView()
{
    Library library;
    Project project = shelf();
    const QString longText = QStringLiteral("x").repeated(5000);
    project.commands = {command(longText), command(QString())};
    project.commands[0].title = longText;
    project.commands[1].title = QString();
    project.clips = {ClipboardClip{Uuid::fresh(), longText, 1000}, ClipboardClip{Uuid::fresh(), QString(), 1000}};
    project.snapshots = {ProjectSnapshot{Uuid::fresh(), longText, 1000, longText, {}, {}}};
    AppStore &store = library.open(project);
    CollectionSectionView commands(&store, library.session, AddItemKind::command);
    ClipboardSectionView clips(&store);
    SnapshotsView snapshots(&store, library.session);
    for (QWidget *view :
         {static_cast<QWidget *>(&commands), static_cast<QWidget *>(&clips), static_cast<QWidget *>(&snapshots)}) {
        view->resize(600, 500);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QVERIFY2(view->minimumSizeHint().width() < 600, view->metaObject()->className());
        QCOMPARE(view->width(), 600);
    }
    ResourceCard *card = commands.cardFor(project.commands[0].id);
    QVERIFY(card);
    QVERIFY(card->width() <= 600);
    QVERIFY(!card->grab().isNull());
    QVERIFY(!commands.cardFor(project.commands[1].id)->grab().isNull());
    QCOMPARE(clips.rowFor(project.clips[0].id)->textLabel()->toolTip(), longText);
}

void CollectionsTest::clipboardRows()
{
    Library library;
    Project project = shelf();
    const Timestamp when = 790000000;
    project.clips = {ClipboardClip{Uuid::fresh(), QStringLiteral("first snippet"), when},
                     ClipboardClip{Uuid::fresh(), QStringLiteral("second snippet"), when + 60}};
    AppStore &store = library.open(project);
    ClipboardSectionView view(&store);
    showView(view);
    QCOMPARE(view.sectionTitle()->titleLabel()->text(), QStringLiteral("Project Clipboard"));
    QCOMPARE(view.sectionTitle()->subtitleLabel()->text(),
             QStringLiteral("A private clipboard trail captured only for this project"));
    QCOMPARE(view.sectionTitle()->actionButton()->text(), QStringLiteral("Capture Current"));
    QVERIFY(!view.emptyPanel()->isVisible());

    ClipRow *row = view.rowFor(project.clips[1].id);
    QVERIFY(row);
    QCOMPARE(row->textLabel()->text(), QStringLiteral("second snippet"));
    QCOMPARE(row->dateLabel()->text(), shortDateTime(when + 60));
    QVERIFY(row->textLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(row->copyButton()->accessibleName(), QStringLiteral("Copy"));
    QVERIFY(!row->removeButton()->accessibleName().isEmpty());

    QTest::mouseClick(row->copyButton(), Qt::LeftButton);
    QCOMPARE(library.pasteboard.text, std::optional<QString>(QStringLiteral("second snippet")));

    QTest::mouseClick(view.rowFor(project.clips[0].id)->removeButton(), Qt::LeftButton);
    const std::optional<Project> saved = library.saved();
    QVERIFY(saved);
    QCOMPARE(saved->clips.size(), size_t(1));
    QCOMPARE(saved->clips[0].id, project.clips[1].id);
}

void CollectionsTest::clipboardEmptyState()
{
    Library library;
    AppStore &store = library.open(shelf());
    ClipboardSectionView view(&store);
    showView(view);
    QVERIFY(view.emptyPanel()->isVisible());
    QCOMPARE(view.emptyView()->titleLabel()->text(), QStringLiteral("Your project clipboard is empty"));
    QCOMPARE(view.emptyView()->messageLabel()->text(),
             QStringLiteral("Capture useful snippets without mixing them into a global clipboard history."));
    QCOMPARE(view.emptyView()->actionButton()->text(), QStringLiteral("Capture Current Clipboard"));

    library.pasteboard.put(QStringLiteral("from the desktop"));
    QTest::mouseClick(view.emptyView()->actionButton(), Qt::LeftButton);
    QCOMPARE(store.selectedProject()->clips.size(), size_t(1));
    QCOMPARE(store.selectedProject()->clips[0].text, QStringLiteral("from the desktop"));
    QVERIFY(store.toast().has_value()); // the capture says what it did
    QVERIFY(!view.emptyPanel()->isVisible());
    QVERIFY(view.rowFor(store.selectedProject()->clips[0].id));
}

void CollectionsTest::snapshotRows()
{
    Library library;
    const QString path = library.dir.path() + QStringLiteral("/work");
    QDir().mkpath(path);
    Project project = shelf();
    project.folders = {folder(path)};
    ProjectSnapshot snapshot;
    snapshot.name = QStringLiteral("Review");
    snapshot.note = QStringLiteral("Before the demo");
    snapshot.createdAt = 790000000;
    snapshot.folderIDs = {Uuid::fresh(), Uuid::fresh()};
    snapshot.linkIDs = {Uuid::fresh(), Uuid::fresh(), Uuid::fresh()};
    ProjectSnapshot plain;
    plain.name = QStringLiteral("Plain");
    project.snapshots = {snapshot, plain};
    AppStore &store = library.open(project);
    SnapshotsView view(&store, library.session);
    showView(view);
    QCOMPARE(view.sectionTitle()->titleLabel()->text(), QStringLiteral("Workspace Snapshots"));
    QCOMPARE(view.sectionTitle()->subtitleLabel()->text(),
             QStringLiteral("Named checkpoints for the different modes of a project"));
    QCOMPARE(view.sectionTitle()->actionButton()->text(), QStringLiteral("Save Snapshot"));

    SnapshotRow *row = view.rowFor(snapshot.id);
    QVERIFY(row);
    QCOMPARE(row->contentsLabel()->text(), QStringLiteral("2 folders · 3 tabs"));
    QCOMPARE(view.rowFor(plain.id)->contentsLabel()->text(), QStringLiteral("0 folders · 0 tabs"));
    QCOMPARE(row->nameLabel()->text(), QStringLiteral("Review"));
    QCOMPARE(row->noteLabel()->text(), QStringLiteral("Before the demo"));
    QCOMPARE(row->dateLabel()->text(), shortDateTime(snapshot.createdAt));

    // Restore resumes the whole project: its folder opens.
    QTest::mouseClick(row->restoreButton(), Qt::LeftButton);
    QTRY_COMPARE(library.workspace.openedFolders, QStringList{path});
    QTRY_VERIFY(!store.isRestoring());

    QTest::mouseClick(view.rowFor(plain.id)->removeButton(), Qt::LeftButton);
    const std::optional<Project> saved = library.saved();
    QVERIFY(saved);
    QCOMPARE(saved->snapshots.size(), size_t(1));
    QCOMPARE(saved->snapshots[0].id, snapshot.id);
}

void CollectionsTest::snapshotsEmptyState()
{
    Library library;
    AppStore &store = library.open(shelf());
    SnapshotsView view(&store, library.session);
    showView(view);
    QVERIFY(view.emptyPanel()->isVisible());
    QCOMPARE(view.emptyView()->titleLabel()->text(), QStringLiteral("No checkpoints yet"));
    QCOMPARE(view.emptyView()->messageLabel()->text(),
             QStringLiteral("Snapshots let you keep alternate setups—research, design, review—inside one project."));
    QCOMPARE(view.emptyView()->actionButton()->text(), QStringLiteral("Save First Snapshot"));
    QTest::mouseClick(view.emptyView()->actionButton(), Qt::LeftButton);
    QCOMPARE(store.selectedProject()->snapshots.size(), size_t(1));
    QVERIFY(view.rowFor(store.selectedProject()->snapshots[0].id));
    QTest::mouseClick(view.sectionTitle()->actionButton(), Qt::LeftButton);
    QCOMPARE(store.selectedProject()->snapshots.size(), size_t(2));
}

void CollectionsTest::datesAreShortAndLocal_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    // 2026-01-13 12:26:40 UTC.
    QTest::newRow("UTC, US English") << QStringLiteral("UTC") << QLocale(QLocale::English, QLocale::UnitedStates)
                                     << QStringLiteral("13 Jan 2026, 12:26 PM");
    QTest::newRow("UTC, German") << QStringLiteral("UTC") << QLocale(QLocale::German, QLocale::Germany)
                                 << QStringLiteral("13 Jan. 2026, 12:26");
    QTest::newRow("local time, next day")
        << QStringLiteral("Pacific/Auckland") << QLocale(QLocale::English, QLocale::UnitedKingdom)
        << QStringLiteral("14 Jan 2026, 01:26");
}

void CollectionsTest::datesAreShortAndLocal()
{
    QFETCH(QString, zone);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);

    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", zone.toUtf8());
    ::tzset();
    const Timestamp when = Time::fromDateTime(QDateTime(QDate(2026, 1, 13), QTime(12, 26, 40), Qt::UTC));
    const QString shown = shortDateTime(when, locale);
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    ::tzset();
    QCOMPARE(shown, expected);
}

QTEST_MAIN(CollectionsTest)
#include "tst_collections.moc"
