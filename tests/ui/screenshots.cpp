// Renders the application's surfaces into PNG files, for looking at them without a desktop:
//   corvane_screenshots OUTPUT_DIR
// Run it offscreen with HOME pointing at an empty folder, so the starter projects show
// (scripts/screenshot does both). With CORVANE_SCREENSHOT_LIBRARY naming a library file, a copy of
// that library is shown instead; the file itself is never written.
#include "base/Errors.h"
#include "history/DocumentHistory.h"
#include "jobs/ManagedJobs.h"
#include "reader/GeneratedDocuments.h"
#include "reader/SpotReaderWindow.h"
#include "reader/SpotReaders.h"
#include "session/QuickPanel.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "store/QuitRecord.h"
#include "support/FakePasteboard.h"
#include "support/FakeUserPrompts.h"
#include "support/FakeWorkspace.h"
#include "ui/collections/AddItemView.h"
#include "ui/history/FindAgainView.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/LazySpotReaders.h"
#include "ui/main/ProjectDetailView.h"
#include "ui/main/QtUserPrompts.h"
#include "ui/main/RootView.h"
#include "ui/main/SidebarView.h"
#include "ui/main/WorkspaceWindow.h"
#include "ui/quickpanel/QuickPanelWindows.h"
#include "ui/repair/RepairShelfView.h"
#include "ui/settings/ProjectEditorSheet.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/tray/TrayCompanion.h"
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Drives one application instance offscreen through a fixed series of states and writes one PNG
// per state into the output folder, printing each written path. main builds the app's environment
// with fake pasteboard, workspace and prompts, update and exit hooks that do nothing, and canned
// capture results. It then changes the shared AppStore (selection, section, toast, messages, jobs)
// and lets each change paint before save() grabs the widget. The helper functions run after the
// main-window pictures and leave the folders, documents, visits and return marker they add in the
// shown project, which is still there for the final dark picture. Every step ANDs its success into
// one flag instead of stopping, so one missing surface still leaves the other pictures written and
// only the exit status reports it.
bool save(QWidget *widget, const QString &folder, const QString &name)
{
    // Pending layout and paint events queued by the last state change are run first, so grab()
    // renders the new state rather than the previous one.
    QCoreApplication::processEvents();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // grab() renders the widget and its children into a pixmap without a real screen. A failed
    // write is reported on stderr and turns the caller's flag false. A successful write prints the
    // path on stdout, so stdout lists exactly the files written.
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Lets animations and layouts settle before a picture is taken.
void settle(int ms = 900)
{
    // qWait keeps the event loop running for the whole delay, unlike a plain sleep, so timers,
    // animations and layouts advance. The 900 ms default is used after whole-window changes, and
    // callers pass 300 or 100 ms after smaller ones.
    QTest::qWait(ms);
}

// What the capture review finds open in these pictures.
CaptureContext::Result sampleOpenWindows()
{
    // Builds one suggestion. Only a tab gets a browser name; a folder's browser stays empty.
    const auto candidate = [](Suggestion::Kind kind, const QString &value, const QString &title) {
        Suggestion item;
        item.kind = kind;
        item.value = value;
        item.title = title;
        item.browser =
            kind == Suggestion::Kind::tab ? std::optional<QString>(QStringLiteral("Chromium")) : std::nullopt;
        return item;
    };
    // The first member is the suggestion list: one folder under the home directory followed by two
    // open tabs. The second member, the notes, is left empty.
    return {
        {candidate(Suggestion::Kind::folder, QDir::homePath() + QStringLiteral("/Projects/Moonbase"),
                   QStringLiteral("Moonbase")),
         candidate(Suggestion::Kind::tab, QStringLiteral("https://docs.example.org/moonbase/launch-checklist"),
                   QStringLiteral("Moonbase launch checklist")),
         candidate(Suggestion::Kind::tab, QStringLiteral("https://weather.example.com/"), QStringLiteral("Weather"))},
        {}};
}

// The capture review's readings: first what sampleOpenWindows() shows; then PCManFM, which shares
// no folders, and two terminals.
CaptureContext::Result captureReading(int reading)
{
    // Reading 0 returns the sample unchanged. Any later reading swaps the sample's folder for two
    // terminal folders and adds a note.
    CaptureContext::Result result = sampleOpenWindows();
    if (reading == 0)
        return result;
    // The file manager's folder is what cannot be seen; the terminals' folders come first.
    std::vector<Suggestion> found;
    // One folder under ~/src for each terminal name, placed before everything else.
    for (const QString &name : {QStringLiteral("moonbase-firmware"), QStringLiteral("ground-station")}) {
        Suggestion terminalFolder;
        terminalFolder.kind = Suggestion::Kind::folder;
        terminalFolder.value = QDir::homePath() + QStringLiteral("/src/") + name;
        terminalFolder.title = name;
        found.push_back(terminalFolder);
    }
    // begin() + 1 skips the sample's first entry, which is the folder, and keeps its two tabs. For
    // the sample this gives moonbase-firmware, ground-station and then the two tabs, four
    // suggestions in all.
    found.insert(found.end(), result.first.begin() + 1, result.first.end());
    result.first = std::move(found);
    // Replaces the sample's empty notes with the single note naming the file manager whose folders
    // could not be seen.
    result.notes = {CaptureContext::unsharedFoldersNote(QStringLiteral("PCManFM"))};
    return result;
}

// The quick panel's three screens, each in its own floating window.
bool quickPanelScreens(CorvaneApp &app, const QString &folder)
{
    bool ok = true;
    AppStore *store = app.store();
    QuickPanelWindows *panel = app.quickPanelWindows();
    // Dereferenced without a check: main selects a project before any helper runs, so the optional
    // is set here.
    const QUuid shown = *store->selectedProjectID();

    // This picture is named as the break prompt. If the panel has no window afterward, the picture
    // is skipped and the result is marked failed.
    app.quickPanel()->interruptOrReturn();
    if (panel->window()) {
        ok &= QTest::qWaitForWindowExposed(panel->window());
        settle(300);
        ok &= save(panel->window(), folder, QStringLiteral("break-prompt"));
    } else {
        ok = false;
    }

    // Back from a break with a place to pick up at.
    const Project *project = store->selectedProject();
    std::optional<QUuid> target;
    // The return marker targets the project's first link when there is one; otherwise it carries
    // no target.
    if (project && !project->links.empty())
        target = project->links.front().id;
    // The marker is written into the shown project's continuity before showReturn, so the return
    // view has a note and possibly a link to display.
    store->editSession(shown, [target](Continuity &continuity) {
        continuity.returnMarker =
            ReturnMarker{QStringLiteral("Halfway through the pricing table; check the Q3 numbers."), target, false};
    });
    app.quickPanel()->showReturn(shown);
    ok &= QTest::qWaitForWindowExposed(panel->window());
    settle(300);
    ok &= save(panel->window(), folder, QStringLiteral("return-view"));

    // capture() puts the review screen in the panel. qobject_cast yields null if another screen is
    // showing, which fails the result. The second wait polls isReading for up to 5 seconds, so the
    // picture shows a finished reading rather than progress.
    app.quickPanel()->capture();
    auto *review = qobject_cast<CaptureReviewView *>(panel->screen());
    ok &= review && QTest::qWaitForWindowExposed(panel->window()) &&
          QTest::qWaitFor([review] { return !review->isReading(); }, 5000);
    settle(300);
    ok &= save(panel->window(), folder, QStringLiteral("capture-review"));
    // Scanning again finds a file manager that shares nothing (see captureReadings).
    if (review) {
        // scanAgain starts another reading. With the counting captureContext set up in main, this
        // is the reading with the terminals and the note.
        review->scanAgain();
        ok &= QTest::qWaitFor([review] { return !review->isReading(); }, 5000);
        settle(300);
        ok &= save(panel->window(), folder, QStringLiteral("capture-review-unshared-folders"));
    }
    // dismiss() runs even when a picture failed, so the panel is not left open for the helpers
    // that follow.
    panel->dismiss();
    return ok;
}

// Opens the reader and waits for it; a reader that opens but cannot reach its pin still shows.
QCoro::Task<> showReader(SpotReaders *readers, DocumentItem document, QUuid project, std::shared_ptr<bool> finished)
{
    // An exception from show() is printed rather than rethrown, and finished is set in either
    // case, so the caller's wait also ends on failure. The shared_ptr keeps the flag alive if the
    // caller gives up waiting before the coroutine ends.
    try {
        co_await readers->show(std::move(document), project);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    *finished = true;
}

// Reader windows for a generated three-page PDF pinned at page 2 and a generated WAV pinned at
// 0:02, added to the shown project.
bool saveReaders(CorvaneApp &app, const QString &folder)
{
    // Both casts yield null for any other reader type. The check below then ends the function with
    // false and no reader pictures.
    auto *lazy = dynamic_cast<LazySpotReaders *>(app.session()->spotReaders());
    auto *readers = lazy ? dynamic_cast<SpotReaders *>(lazy->load()) : nullptr;
    const std::optional<QUuid> project = app.store()->selectedProjectID();
    // Static, so the folder and its generated files last until the program exits. The project
    // keeps the stored paths, and the reader windows keep reading them, after this function
    // returns.
    static QTemporaryDir files;
    if (!readers || !project || !files.isValid())
        return false;
    DocumentItem pdf;
    pdf.name = QStringLiteral("Field notes.pdf");
    pdf.path = files.filePath(QStringLiteral("notes.pdf"));
    // page(2) pins the second of the three pages that writePdf is asked to write below.
    pdf.spot = DocumentSpot{DocumentSpot::Position::page(2), QStringLiteral("Sampling method")};
    DocumentItem sound;
    sound.name = QStringLiteral("Interview.wav");
    sound.path = files.filePath(QStringLiteral("interview.wav"));
    sound.spot = DocumentSpot{DocumentSpot::Position::seconds(2), QStringLiteral("The quote")};
    // The files are written before the project is changed, so a failed write leaves the project
    // untouched.
    if (!writePdf(pdf.path, 3) || !writeFile(sound.path, wav(5)))
        return false;
    // Both documents go into the shown project before any reader is opened for them.
    app.store()->updateProject(*project, [&](Project &shown) {
        shown.documents.push_back(pdf);
        shown.documents.push_back(sound);
    });
    bool ok = true;
    for (const auto &[document, name] :
         {std::pair{pdf, QStringLiteral("reader-pdf")}, std::pair{sound, QStringLiteral("reader-media")}}) {
        auto finished = std::make_shared<bool>(false);
        // The coroutine is started and not awaited. qWaitFor then spins the event loop until the
        // flag flips, for up to 40 seconds. A timeout is only logged; the window lookup below
        // decides whether the picture can be taken.
        showReader(readers, document, *project, finished);
        if (!QTest::qWaitFor([&] { return *finished; }, 40000))
            std::fprintf(stderr, "the reader for %s is still opening\n", qPrintable(document.name));
        settle();
        // A null window means this reader never opened. Its picture is skipped and the result is
        // failed, but the other document is still tried.
        SpotReaderWindow *window = readers->window(*project, document.id);
        if (!window) {
            std::fprintf(stderr, "the reader for %s did not open\n", qPrintable(document.name));
            ok = false;
            continue;
        }
        ok &= save(window, folder, name);
        window->close();
    }
    return ok;
}

// The find-again sheet over a few remembered visits, and the reconnect sheet of a moved folder.
bool historyAndRepairScreens(CorvaneApp &app, WorkspaceWindow *window, const QString &folder)
{
    bool ok = true;
    AppStore *store = app.store();
    const QUuid shown = *store->selectedProjectID();
    // Everything lives under a temporary folder that is removed when this function returns, after
    // its pictures are taken.
    QTemporaryDir disk;
    // Only the Archive copy is created. The old path stored in the project below never exists on
    // disk, so its folder, document and command point at a missing location.
    const QString moved = disk.path() + QStringLiteral("/Archive/Pricing 2026");
    QDir().mkpath(moved);
    for (const QString &name :
         {QStringLiteral("offer.pdf"), QStringLiteral("pricing.ods"), QStringLiteral("notes.txt")}) {
        QFile file(moved + QLatin1Char('/') + name);
        // Opening for writing creates each empty file; the QFile closes it at the end of the loop
        // body.
        ok &= file.open(QIODevice::WriteOnly);
    }
    const QString old = disk.path() + QStringLiteral("/Pricing 2026");
    const Timestamp now = Time::now();
    // Turns file names into references under one base folder. For example, the base
    // …/Archive/Pricing 2026 with notes.txt gives the name notes.txt and the path
    // …/Archive/Pricing 2026/notes.txt.
    const auto references = [&](const QString &base, const QStringList &names) {
        std::vector<DocumentReference> list;
        for (const QString &name : names)
            list.push_back({name, base + QLatin1Char('/') + name});
        return list;
    };
    store->updateProject(shown, [&](Project &project) {
        project.folders.push_back({Uuid::fresh(), QStringLiteral("Pricing 2026"), old, QStringLiteral("folder.fill")});
        project.documents.push_back(
            {Uuid::fresh(), QStringLiteral("Offer"), old + QStringLiteral("/offer.pdf"), now, std::nullopt});
        project.commands.push_back(
            {Uuid::fresh(), QStringLiteral("Export sheet"), QStringLiteral("make export"), old, false, std::nullopt});
        // Two remembered visits, one 3 × 86400 before now and one 600 before now. Both point at
        // the moved files, so the find-again sheet has results to list.
        DocumentHistory::storeVisit(project, {Uuid::fresh(), now - 3 * 86400, DocumentVisit::Source::shelf,
                                              references(moved, {QStringLiteral("notes.txt")})});
        DocumentHistory::storeVisit(project,
                                    {Uuid::fresh(), now - 600, DocumentVisit::Source::windows,
                                     references(moved, {QStringLiteral("offer.pdf"), QStringLiteral("pricing.ods")})});
    });

    auto *root = window->findChild<RootView *>();
    // The sheet is filled before the shot: a question is typed and the options button is clicked.
    root->showFindAgain();
    auto *sheet = qobject_cast<FindAgainView *>(root->findAgainSheet());
    ok &= sheet && QTest::qWaitForWindowExposed(sheet);
    if (sheet) {
        sheet->questionField()->setText(QStringLiteral("pdf with pricing"));
        sheet->optionsButton()->click();
        settle(300);
        ok &= save(sheet, folder, QStringLiteral("find-again"));
        sheet->close();
    }

    auto *repair = window->findChild<RepairShelfView *>();
    // The shot needs at least one missing folder in the repair shelf, which the folder stored at
    // the absent old path is there to provide. An empty list fails the result and skips the
    // picture.
    ok &= repair && !repair->missing().empty();
    if (repair && !repair->missing().empty()) {
        const auto &missing = repair->missing();
        const auto pricing = std::find_if(missing.begin(), missing.end(),
                                          [](const FolderItem &f) { return f.name == QLatin1String("Pricing 2026"); });
        // Prefers the Pricing 2026 folder and falls back to the first missing folder when it is
        // not listed.
        ReconnectView *reconnect = repair->openReconnect(pricing == missing.end() ? missing.front() : *pricing);
        ok &= QTest::qWaitForWindowExposed(reconnect);
        // The dialog is given the folder the files moved to. adjustSize then lets it grow to the
        // new content before the shot.
        reconnect->choose(moved);
        settle(300);
        reconnect->adjustSize();
        settle(100);
        ok &= save(reconnect, folder, QStringLiteral("repair"));
        reconnect->close();
    }
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    // QApplication is built before the argument check. A wrong argument count prints the usage and
    // exits with 2, the same code as an unreadable library.
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane_screenshots OUTPUT_DIR\n");
        return 2;
    }
    // The output folder is made absolute and created, so every printed path is absolute.
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);

    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    FakeUserPrompts prompts;
    CorvaneApp::Environment environment;
    // Real SpotReaders are built; saveReaders later casts the lazy wrapper's loaded object to this
    // type.
    environment.readers = [](AppStore *store, QObject *parent) { return new SpotReaders(store, parent); };
    environment.libraryPath =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvane/shelf.json");
    const QString shownLibrary = qEnvironmentVariable("CORVANE_SCREENSHOT_LIBRARY");
    if (!shownLibrary.isEmpty()) {
        QDir().mkpath(QFileInfo(environment.libraryPath).absolutePath());
        // The old file is removed first because QFile::copy does not overwrite an existing file. A
        // failed copy exits with 2 before any picture is taken.
        QFile::remove(environment.libraryPath);
        if (!QFile::copy(shownLibrary, environment.libraryPath)) {
            std::fprintf(stderr, "could not read %s\n", qPrintable(shownLibrary));
            return 2;
        }
    }
    environment.services.pasteboard = &pasteboard;
    environment.services.workspace = &workspace;
    environment.services.prompts = &prompts;
    // Updates, update alerts and exit requests are stubbed to do nothing, so no update dialog
    // appears and no quit ends the run.
    environment.updateFramework = std::make_unique<NoUpdateFramework>();
    environment.updateAlert = [](const QString &, const QString &) {};
    environment.exit = [](int) {};
    environment.openContext = []() -> QCoro::Task<CaptureContext::Result> { co_return sampleOpenWindows(); };
    // Each call takes the next reading number from a shared counter. The first capture gets the
    // plain sample, and every later one gets the terminal variant that the rescan picture shows.
    environment.captureContext = [readings = std::make_shared<int>(0)]() -> QCoro::Task<CaptureContext::Result> {
        co_return captureReading((*readings)++);
    };
    bool ok = true;
    {
        // The first window of a start with a large library, before the shelves are in it.
        auto *starting = new WorkspaceWindow;
        starting->setStartingText(QStringLiteral("Opening your library…"));
        starting->show();
        ok &= QTest::qWaitForWindowExposed(starting);
        settle();
        ok &= save(starting, folder, QStringLiteral("starting-large-library"));
        delete starting;
    }
    // environment is moved into the app and is not used afterward.
    CorvaneApp app(std::move(environment));
    AppStore *store = app.store();
    WorkspaceWindow *window = app.windows().front();
    ok &= QTest::qWaitForWindowExposed(window);
    // With no project there is nothing to show, so the run stops with 1 and takes no further
    // pictures.
    if (store->projects().empty()) {
        std::fprintf(stderr, "the library holds no project\n");
        return 1;
    }
    // The library's selected project, else the first one.
    if (!store->selectedProject())
        store->select(store->filteredProjects().front().id);
    // shown is the project that every later step selects again after switching to or deleting
    // another.
    const QUuid shown = *store->selectedProjectID();

    // The starter projects with the first one selected.
    settle();
    ok &= save(window, folder, QStringLiteral("main-window"));

    // Every section of the shown project.
    const std::vector<std::pair<ProjectSection, QString>> sections{
        {ProjectSection::overview, QStringLiteral("overview")},
        {ProjectSection::folders, QStringLiteral("folders")},
        {ProjectSection::tabs, QStringLiteral("links")},
        {ProjectSection::commands, QStringLiteral("commands")},
        {ProjectSection::documents, QStringLiteral("documents")},
        {ProjectSection::clipboard, QStringLiteral("clipboard")},
        {ProjectSection::snapshots, QStringLiteral("snapshots")}};
    // The window repaints from the store's selected section. This loop writes seven pictures with
    // the listed names.
    for (const auto &[section, name] : sections) {
        store->setSelectedSection(section);
        settle(300);
        ok &= save(window, folder, name);
    }

    // The item editor, adding and then editing the first saved item.
    ProjectDetailView *detail = window->rootView()->detail();
    store->setSelectedSection(ProjectSection::folders);
    // The add sheet for a link opens while the folders section is showing. If no editor appears,
    // the picture is skipped without failing the result.
    detail->showAddItem(AddItemKind::link);
    settle(300);
    if (AddItemView *sheet = detail->itemEditor()) {
        ok &= save(sheet, folder, QStringLiteral("add-item"));
        sheet->close();
    }
    if (const Project *project = store->selectedProject()) {
        std::optional<std::pair<AddItemKind, QUuid>> item;
        // Takes the first existing item in the order commands, folders, links. A project with none
        // of these gets no edit picture.
        if (!project->commands.empty())
            item = std::pair{AddItemKind::command, project->commands.front().id};
        else if (!project->folders.empty())
            item = std::pair{AddItemKind::folder, project->folders.front().id};
        else if (!project->links.empty())
            item = std::pair{AddItemKind::link, project->links.front().id};
        if (item) {
            detail->showEditItem(item->first, item->second);
            settle(300);
            if (AddItemView *sheet = detail->itemEditor()) {
                ok &= save(sheet, folder, QStringLiteral("item-editor"));
                sheet->close();
            }
        }
    }

    // Command cards in each state of their job, and the editor of a background command, on a
    // project of their own that is removed again (which stops its jobs).
    if (const std::optional<QUuid> web = store->addProject(QStringLiteral("Web"), QStringLiteral("Job states"))) {
        const auto made = [](const QString &title, const QString &text, bool background, bool onResume) {
            CommandItem item;
            item.title = title;
            item.command = text;
            item.managedJob = background;
            item.runOnRestore = onResume;
            return item;
        };
        // Index 0 runs in a terminal and indexes 1 to 4 in the background, so the cards show never
        // started (1), running (2), paused (3) and failed (4).
        const std::vector<CommandItem> commands{
            made(QStringLiteral("Open a shell"), QStringLiteral("git status"), false, true),
            made(QStringLiteral("Dev server"), QStringLiteral("npm run dev"), true, true),
            made(QStringLiteral("Watch styles"), QStringLiteral("sleep 300"), true, false),
            made(QStringLiteral("Test runner"), QStringLiteral("sleep 300"), true, true),
            made(QStringLiteral("Deploy check"), QStringLiteral("echo checking; exit 1"), true, false)};
        store->updateProject(*web, [&](Project &project) { project.commands = commands; });
        ManagedJobs &jobs = store->jobs();
        try {
            // Starts indexes 2, 3 and 4, then pauses 3. Index 4 prints and exits with status 1. A
            // start failure is reported and fails the result, but the pictures are still taken.
            for (size_t index : {2, 3, 4})
                jobs.start(commands[index], ManagedJobs::Key{*web, commands[index].id});
            jobs.pause(ManagedJobs::Key{*web, commands[3].id});
        } catch (const UserFacingError &error) {
            std::fprintf(stderr, "could not start a job: %s\n", qPrintable(error.description()));
            ok = false;
        }
        // Waits up to 5 seconds until the failing job has left the job table, so its card is no
        // longer shown as running.
        ok &= QTest::qWaitFor([&] { return !jobs.jobs().contains(ManagedJobs::Key{*web, commands[4].id}); }, 5000);
        store->setSelectedSection(ProjectSection::commands);
        settle();
        ok &= save(window, folder, QStringLiteral("job-cards"));
        detail->showEditItem(AddItemKind::command, commands[1].id);
        settle(300);
        if (AddItemView *sheet = detail->itemEditor()) {
            ok &= save(sheet, folder, QStringLiteral("item-editor-background"));
            sheet->close();
        }
        // Stopped jobs are given only 300 ms of grace. The project's removal below stops the two
        // remaining sleeps, and the wait needs the job table to be empty within 5 seconds.
        jobs.setStopGrace(std::chrono::milliseconds(300));
        store->deleteSelectedProject();
        ok &= QTest::qWaitFor([&] { return jobs.jobs().empty(); }, 5000);
        // The deletion leaves some other selection, so the shown project is selected again.
        store->select(shown);
    }

    // A section with nothing in it yet, on a new blank project that is removed again.
    store->addProject();
    store->setSelectedSection(ProjectSection::documents);
    settle(300);
    ok &= save(window, folder, QStringLiteral("empty-section"));
    store->deleteSelectedProject();
    store->select(shown);
    store->setSelectedSection(ProjectSection::overview);

    // Another project, mid-switch, with a toast and a search typed.
    const std::vector<Project> order = store->filteredProjects();
    store->select(order.at(order.size() > 1 ? 1 : 0).id);
    // Restoring at 0.6 progress plus a toast puts the switch state into one picture. Both are
    // cleared right after it.
    store->setIsRestoring(true);
    store->setRestoreProgress(0.6);
    store->setToast(ToastMessage{QStringLiteral("Snapshot saved"), QStringLiteral("camera.fill")});
    settle();
    ok &= save(window, folder, QStringLiteral("main-window-switching"));
    store->setIsRestoring(false);
    store->setToast(std::nullopt);

    // A failing save shows the notice bar; a search narrows the list.
    store->setSearchText(QStringLiteral("film"));
    store->setLibraryMessage(QStringLiteral("Your latest changes are in memory. The library changed on disk. "
                                            "Save a copy of your edits before reopening it."));
    settle();
    ok &= save(window, folder, QStringLiteral("main-window-notice"));
    store->setLibraryMessage(std::nullopt);
    store->setSearchText(QString());

    // Nothing selected.
    store->setSelectedProjectID(std::nullopt);
    settle();
    ok &= save(window, folder, QStringLiteral("main-window-empty"));
    store->select(shown);

    // The project editor over the main window.
    window->rootView()->showProjectEditor();
    settle();
    if (QWidget *editor = window->rootView()->projectEditor()) {
        ok &= save(editor, folder, QStringLiteral("project-editor"));
        editor->close();
    }

    // The settings window, one picture per tab.
    app.openSettings();
    SettingsWindow *settings = app.settingsWindow();
    ok &= QTest::qWaitForWindowExposed(settings);
    const QStringList tabNames{QStringLiteral("general"), QStringLiteral("restore"), QStringLiteral("updates"),
                               QStringLiteral("privacy"), QStringLiteral("about")};
    // Stops at the shorter of the tab count and the name list. With five tabs this gives
    // settings-general through settings-about; any extra tab gets no picture.
    for (int index = 0; index < settings->tabs()->count() && index < tabNames.size(); ++index) {
        settings->tabs()->setCurrentIndex(index);
        settle(300);
        ok &= save(settings, folder, QStringLiteral("settings-") + tabNames[index]);
    }
    settings->close();

    // The companion's panel.
    app.showCompanionPanel();
    QWidget *panel = app.companion()->panel();
    ok &= QTest::qWaitForWindowExposed(panel);
    settle(300);
    ok &= save(panel, folder, QStringLiteral("companion-panel"));
    panel->hide();

    // The question before quitting stops background jobs, over the main window; answered with Escape.
    {
        bool shot = false;
        // askStopJobsAndQuit waits inside the dialog, so the shot is scheduled first. The zero
        // timer fires inside that wait, waits 300 ms, grabs the active modal box and presses
        // Escape to close it, which lets the call return. If no message box is active, shot stays
        // false and the result fails.
        QTimer::singleShot(0, &app, [&] {
            QTest::qWait(300);
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shot = save(box, folder, QStringLiteral("quit-prompt"));
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        QtUserPrompts().askStopJobsAndQuit(QStringLiteral("Quit and stop 2 background jobs?"),
                                           QStringLiteral("Dev server and Watcher will be stopped."));
        ok &= shot;
    }

    // The next run's overview line about jobs the quit stopped.
    {
        const Project project = *store->selectedProject();
        std::vector<QuitRecord::StoppedJob> stopped;
        // Every command of the shown project is listed as stopped. A project without commands gets
        // one made-up entry, so the line still has a job to name.
        for (const CommandItem &command : project.commands)
            stopped.push_back({command.id, command.title});
        if (stopped.empty())
            stopped.push_back({QUuid::createUuid(), QStringLiteral("Dev server")});
        // The feedback is keyed by project id and is cleared again after the picture.
        store->setSessionFeedback({{project.id, QuitRecord::feedbackLine(project, stopped)}});
        store->setSelectedSection(ProjectSection::overview);
        settle();
        ok &= save(window, folder, QStringLiteral("main-window-stopped-at-quit"));
        store->setSessionFeedback({});
    }

    ok &= quickPanelScreens(app, folder);
    ok &= historyAndRepairScreens(app, window, folder);

    ok &= saveReaders(app, folder);

    // The same window when the desktop's palette is dark.
    QPalette dark;
    // Only these roles are set, and the palette is applied to the whole application, so every open
    // widget is restyled before the last picture.
    dark.setColor(QPalette::Window, QColor(36, 36, 38));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dark.setColor(QPalette::Base, QColor(28, 28, 30));
    dark.setColor(QPalette::AlternateBase, QColor(44, 44, 46));
    dark.setColor(QPalette::Text, QColor(235, 235, 240));
    dark.setColor(QPalette::Button, QColor(52, 52, 55));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 156));
    dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(52, 52, 55));
    dark.setColor(QPalette::ToolTipText, QColor(235, 235, 240));
    QApplication::setPalette(dark);
    store->setSelectedSection(ProjectSection::overview);
    settle();
    ok &= save(window, folder, QStringLiteral("main-window-dark"));

    return ok ? 0 : 1;
}
