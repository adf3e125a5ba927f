// Creating, copying, removing and marking projects; the clipboard, open tabs and open folders
// taken into a project; snapshots; the recovery copy.
#include "StoreHarness.h"
#include "capture/CaptureDraft.h"

#include <QTest>

namespace {
// Builds a state with one makeProject per name, in the given order. selected indexes names; any
// value outside the range, such as -1, leaves selectedProjectID unset.
PersistedState projectsNamed(const QStringList &names, int selected = 0)
{
    PersistedState state;
    for (const QString &name : names)
        state.projects.push_back(makeProject(name, 100));
    // With names {"A","B"} and selected 1, B's id becomes the selection; with -1 nothing is
    // selected.
    if (selected >= 0 && selected < names.size())
        state.selectedProjectID = state.projects[size_t(selected)].id;
    return state;
}

// An empty text stands for "no toast expected", so data rows can put QString() in both columns and
// still compare against std::nullopt.
std::optional<ToastMessage> toastOf(const QString &text, const QString &symbol)
{
    if (text.isEmpty())
        return std::nullopt;
    return ToastMessage{text, symbol};
}

// Reduces clips to their texts so a whole list compares in one QCOMPARE and prints readably when
// it fails.
QStringList clipTexts(const std::vector<ClipboardClip> &clips)
{
    QStringList texts;
    for (const ClipboardClip &clip : clips)
        texts.append(clip.text);
    return texts;
}

QStringList urlsOf(const std::vector<LinkItem> &links)
{
    QStringList urls;
    for (const LinkItem &link : links)
        urls.append(link.url);
    return urls;
}

// Each URL gets a fresh id and a title built from it, so equal URLs still give records with
// distinct ids. The duplicate-tab row depends on that.
std::vector<LinkItem> linksTo(const QStringList &urls)
{
    std::vector<LinkItem> links;
    for (const QString &url : urls)
        links.push_back(LinkItem{Uuid::fresh(), QStringLiteral("Tab ") + url, url, QStringLiteral("Google Chrome"),
                                 QStringLiteral("globe"), true});
    return links;
}

// States that block an operation before it runs. none lets saveCapture rows run unblocked through
// the same applyBlock.
enum class Block { none, nothingSelected, restoring, unavailable };

// Puts the store into the state that should block an operation.
void applyBlock(StoreHarness &harness, std::unique_ptr<AppStore> &store, Block block)
{
    switch (block) {
    case Block::none:
        break;
    case Block::nothingSelected:
        // Only the selection is cleared; the projects stay loaded.
        store->setSelectedProjectID(std::nullopt);
        break;
    case Block::restoring:
        store->setIsRestoring(true);
        break;
    case Block::unavailable:
        // Overwrites the library with bytes that cannot be decoded, then reloads it, which leaves
        // the store unavailable while it keeps its in-memory projects.
        StoreHarness::write(harness.libraryPath(), "unreadable");
        store->loadLibrary();
        break;
    }
}
} // namespace

// Each case opens a fresh StoreHarness. The library must be written with writeLibrary before
// open() so the store loads it. The harness's pasteboard, tabs, folders and prompts members are
// set up before the store acts, and inspected afterwards.
class TestProjectOperations : public QObject {
    Q_OBJECT

private slots:
    void addProject_data();
    void addProject();
    void blockedOperationsChangeNothing_data();
    void blockedOperationsChangeNothing();
    void deleteSelectedProject_data();
    void deleteSelectedProject();
    void duplicateSelectedProject_data();
    void duplicateSelectedProject();
    void toggleFavoriteFlipsWithoutToast();
    void captureClipboard_data();
    void captureClipboard();
    void copyToClipboardReplacesTheItem();
    void captureOpenBrowserTabs_data();
    void captureOpenBrowserTabs();
    void captureTabsTwice();
    void captureOpenFolders_data();
    void captureOpenFolders();
    void saveCapture_data();
    void saveCapture();
    void createSnapshot_data();
    void createSnapshot();
    void exportLibrary_data();
    void exportLibrary();
    void exportKeepsInMemoryEditsWhileUnavailable();
};

void TestProjectOperations::addProject_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<AccentColor>("accent");

    // The accent follows the number of existing projects: 0 gives electric, 1 coral, 5 sky, and 6
    // wraps back to electric, so accents cycle every six.
    QTest::newRow("first project") << 0 << AccentColor::electric;
    QTest::newRow("second project") << 1 << AccentColor::coral;
    QTest::newRow("sixth project") << 5 << AccentColor::sky;
    QTest::newRow("seventh wraps around") << 6 << AccentColor::electric;
}

void TestProjectOperations::addProject()
{
    QFETCH(int, existing);
    QFETCH(AccentColor, accent);
    StoreHarness harness;
    QStringList names;
    for (int i = 0; i < existing; ++i)
        names.append(QStringLiteral("P%1").arg(i));
    const PersistedState state = projectsNamed(names);
    QVERIFY(harness.writeLibrary(state));
    auto store = harness.open();
    // Taken before the call so lastOpened can be shown to be stamped now and not copied from
    // elsewhere.
    const Timestamp before = Time::now();

    store->addProject();

    QCOMPARE(store->projects().size(), size_t(existing + 1));
    // New projects go to the front of the list, not the end.
    const Project created = store->projects().front();
    QCOMPARE(created.name, QStringLiteral("Untitled Project"));
    QCOMPARE(created.subtitle, QStringLiteral("A fresh workspace"));
    QCOMPARE(created.symbol, QStringLiteral("sparkles"));
    QCOMPARE(created.accent, accent);
    QVERIFY(created.folders.empty() && created.links.empty() && created.commands.empty());
    QVERIFY(created.clips.empty() && created.documents.empty() && created.snapshots.empty());
    QVERIFY(created.focusNote.isEmpty());
    QVERIFY(!created.isFavorite);
    QCOMPARE(created.continuity, std::nullopt);
    QCOMPARE(created.documentHistory, std::nullopt);
    QVERIFY(created.lastOpened >= before);
    // The new id must differ from every id already in the library.
    for (const Project &project : state.projects)
        QVERIFY(project.id != created.id);
    QCOMPARE(store->selectedProjectID(), std::optional(created.id));
    QCOMPARE(store->selectedSection(), ProjectSection::overview);
    QCOMPARE(store->toast(), toastOf(QStringLiteral("Project created"), QStringLiteral("sparkles")));
    // The rest keep their order behind it.
    QCOMPARE(std::vector(store->projects().begin() + 1, store->projects().end()), state.projects);
}

enum class Operation { add, remove, duplicate, favourite, snapshot, clipboard };

void TestProjectOperations::blockedOperationsChangeNothing_data()
{
    // Operation and Block travel as int columns and are cast back in the test.
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("block");

    // Each row pairs an operation with one state that must block it. The test then expects the
    // projects, the selection and the toast all unchanged.
    QTest::newRow("add while a resume runs") << int(Operation::add) << int(Block::restoring);
    QTest::newRow("add while unavailable") << int(Operation::add) << int(Block::unavailable);
    QTest::newRow("delete with nothing selected") << int(Operation::remove) << int(Block::nothingSelected);
    QTest::newRow("delete while a resume runs") << int(Operation::remove) << int(Block::restoring);
    QTest::newRow("duplicate with nothing selected") << int(Operation::duplicate) << int(Block::nothingSelected);
    QTest::newRow("duplicate while a resume runs") << int(Operation::duplicate) << int(Block::restoring);
    QTest::newRow("favourite with nothing selected") << int(Operation::favourite) << int(Block::nothingSelected);
    QTest::newRow("snapshot with nothing selected") << int(Operation::snapshot) << int(Block::nothingSelected);
    // With nothing selected and a null target, the clip has no project to go into.
    QTest::newRow("clipboard with no target") << int(Operation::clipboard) << int(Block::nothingSelected);
}

void TestProjectOperations::blockedOperationsChangeNothing()
{
    QFETCH(int, operation);
    QFETCH(int, block);
    StoreHarness harness;
    QVERIFY(harness.writeLibrary(projectsNamed({QStringLiteral("Alpha"), QStringLiteral("Beta")})));
    // Text is put on the clipboard so the clipboard row is blocked by the missing target, not by
    // missing text.
    harness.pasteboard.put(QStringLiteral("some text"));
    auto store = harness.open();
    // The block is applied after open, so "before" records whatever state the block left,
    // including the reloaded projects in the unavailable case.
    applyBlock(harness, store, Block(block));
    const std::vector<Project> before = store->projects();
    const std::optional<QUuid> selectedBefore = store->selectedProjectID();

    switch (Operation(operation)) {
    case Operation::add:
        store->addProject();
        break;
    case Operation::remove:
        store->deleteSelectedProject();
        break;
    case Operation::duplicate:
        store->duplicateSelectedProject();
        break;
    case Operation::favourite:
        store->toggleFavorite();
        break;
    case Operation::snapshot:
        store->actions().createSnapshot();
        break;
    case Operation::clipboard:
        store->actions().captureClipboard(std::nullopt, ShelfActions::Announce::yes);
        break;
    }
    QCOMPARE(store->projects(), before);
    QCOMPARE(store->selectedProjectID(), selectedBefore);
    // A blocked operation raises no toast at all; it is not reported as an error.
    QCOMPARE(store->toast(), std::nullopt);
}

void TestProjectOperations::deleteSelectedProject_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("remaining");

    // Middle, first and only project. The next selection is always the new front project: deleting
    // B from A,B,C selects A, and deleting A from A,B selects B.
    QTest::newRow("middle project") << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")} << 1
                                    << QStringList{QStringLiteral("A"), QStringLiteral("C")};
    QTest::newRow("first project") << QStringList{QStringLiteral("A"), QStringLiteral("B")} << 0
                                   << QStringList{QStringLiteral("B")};
    QTest::newRow("only project") << QStringList{QStringLiteral("A")} << 0 << QStringList{};
}

void TestProjectOperations::deleteSelectedProject()
{
    QFETCH(QStringList, names);
    QFETCH(int, selected);
    QFETCH(QStringList, remaining);
    StoreHarness harness;
    PersistedState state = projectsNamed(names, selected);
    // Capture on switch is on: the selection must move without taking the clipboard anywhere.
    state.settings.clipboardCaptureOptIn = true;
    QVERIFY(harness.writeLibrary(state));
    // If deletion moved the selection through the normal switch path, with capture on, this text
    // would land as a clip in the next project. The element-wise compare below rules that out.
    harness.pasteboard.put(QStringLiteral("left on the clipboard"));
    auto store = harness.open();

    store->deleteSelectedProject();

    QCOMPARE(namesOf(store->projects()), remaining);
    if (remaining.isEmpty()) {
        // With no projects left, nothing can be selected.
        QCOMPARE(store->selectedProjectID(), std::nullopt);
    } else {
        QCOMPARE(store->selectedProjectID(), std::optional(store->projects().front().id));
        // Untouched otherwise: no lastOpened update, no clip.
        for (const Project &project : store->projects())
            QCOMPARE(project, *std::find_if(state.projects.begin(), state.projects.end(),
                                            [&](const Project &p) { return p.id == project.id; }));
    }
    QCOMPARE(store->toast(), toastOf(QStringLiteral("Project removed"), QStringLiteral("trash")));
    // QTRY_COMPARE polls because the write to disk comes later than the change in memory; the file
    // must end up matching the store.
    QTRY_COMPARE(harness.readLibrary(), std::optional(stateOf(*store)));
}

void TestProjectOperations::duplicateSelectedProject_data()
{
    QTest::addColumn<bool>("onlyProject");
    // Duplicating the only project checks that no other project is needed to work out the copy's
    // place or name.
    QTest::newRow("starter among others") << false;
    QTest::newRow("the only project") << true;
}

void TestProjectOperations::duplicateSelectedProject()
{
    QFETCH(bool, onlyProject);
    StoreHarness harness;
    // Index 1 of the starter samples; the name check fails loudly if that sample ever moves.
    Project atlas = StarterProjects::samples()[1];
    QCOMPARE(atlas.name, QStringLiteral("Atlas Rebrand"));
    // Per-session fields are given values other than their defaults so the copy can be shown to
    // drop snapshots, continuity and document history while it keeps the favourite flag and the
    // clips.
    atlas.isFavorite = true;
    // A stamp of 10 lies far in the past, so a copy stamped now always compares greater.
    atlas.lastOpened = 10;
    atlas.snapshots = {ProjectSnapshot{Uuid::fresh(), QStringLiteral("Snapshot 1"), 5, QStringLiteral("n"), {}, {}}};
    atlas.clips = {ClipboardClip{Uuid::fresh(), QStringLiteral("kept"), 7}};
    Continuity continuity;
    continuity.active = true;
    atlas.continuity = continuity;
    atlas.documentHistory =
        std::vector<DocumentVisit>{DocumentVisit{Uuid::fresh(), 3, DocumentVisit::Source::shelf, {}}};
    PersistedState state;
    if (!onlyProject)
        state.projects.push_back(makeProject(QStringLiteral("Other"), 500));
    state.projects.push_back(atlas);
    state.selectedProjectID = atlas.id;
    QVERIFY(harness.writeLibrary(state));
    auto store = harness.open();

    store->duplicateSelectedProject();

    QCOMPARE(store->projects().size(), state.projects.size() + 1);
    // The copy goes in front, not next to the original.
    const Project copy = store->projects().front();
    QCOMPARE(copy.name, QStringLiteral("Atlas Rebrand Copy"));
    QVERIFY(copy.id != atlas.id);
    QCOMPARE(store->selectedProjectID(), std::optional(copy.id));
    QVERIFY(copy.lastOpened > atlas.lastOpened);
    QVERIFY(copy.snapshots.empty());
    QCOMPARE(copy.continuity, std::nullopt);
    QCOMPARE(copy.documentHistory, std::nullopt);
    // Everything else, item ids included, is copied.
    Project expected = atlas;
    // Expected is the original with only the fields the duplicate may change copied in from the
    // result, so any other difference makes the compare fail.
    expected.id = copy.id;
    expected.name = copy.name;
    expected.lastOpened = copy.lastOpened;
    expected.snapshots.clear();
    expected.continuity.reset();
    expected.documentHistory.reset();
    QCOMPARE(copy, expected);
    QCOMPARE(*findProject(*store, atlas.id), atlas); // the original is untouched
    // With no search text, the filtered view also shows the copy first.
    QCOMPARE(namesOf(store->filteredProjects()).front(), QStringLiteral("Atlas Rebrand Copy"));
    QCOMPARE(store->toast(), toastOf(QStringLiteral("Project duplicated"), QStringLiteral("doc.on.doc")));
}

void TestProjectOperations::toggleFavoriteFlipsWithoutToast()
{
    StoreHarness harness;
    const PersistedState state = projectsNamed({QStringLiteral("A"), QStringLiteral("B")}, 1);
    QVERIFY(harness.writeLibrary(state));
    auto store = harness.open();

    // B, at index 1, is selected. One toggle flips only its flag; a second toggle restores the
    // exact original list, so nothing else was touched.
    store->toggleFavorite();
    QVERIFY(store->projects()[1].isFavorite);
    QVERIFY(!store->projects()[0].isFavorite);
    QCOMPARE(store->toast(), std::nullopt);
    store->toggleFavorite();
    QCOMPARE(store->projects(), state.projects);
}

void TestProjectOperations::captureClipboard_data()
{
    QTest::addColumn<QStringList>("existing"); // newest first
    QTest::addColumn<QStringList>("markers");
    QTest::addColumn<bool>("hasText");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("silently");
    QTest::addColumn<bool>("intoOther"); // explicit target: the project that is not selected
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("symbol");

    const QString saved = QStringLiteral("Clipboard saved");
    const QString check = QStringLiteral("checkmark.circle.fill");
    const QString privateText = QStringLiteral("The source app marked this clipboard item private.");
    const QString lock = QStringLiteral("lock");
    const QString noText = QStringLiteral("Clipboard has no text");
    const QString board = QStringLiteral("clipboard");

    // twenty runs "clip 20" down to "clip 1", newest first. afterTwentyFirst puts "clip 21" in
    // front and keeps the first 19, so "clip 1" drops out and the list never exceeds 20.
    QStringList twenty;
    for (int i = 20; i >= 1; --i)
        twenty.append(QStringLiteral("clip %1").arg(i));
    QStringList afterTwentyFirst = QStringList{QStringLiteral("clip 21")} + twenty.mid(0, 19);

    QTest::newRow("stores text") << QStringList{} << QStringList{} << true << QStringLiteral("hello") << false << false
                                 << QStringList{QStringLiteral("hello")} << saved << check;
    // Only the newest clip is compared: the same text as clip 0 adds nothing, yet the saved toast
    // still shows.
    QTest::newRow("same as the newest stores nothing new")
        << QStringList{QStringLiteral("A"), QStringLiteral("B")} << QStringList{} << true << QStringLiteral("A")
        << false << false << QStringList{QStringLiteral("A"), QStringLiteral("B")} << saved << check;
    // A match further down does not count, so A is stored again in front and appears twice.
    QTest::newRow("same as an older clip is stored again")
        << QStringList{QStringLiteral("B"), QStringLiteral("A")} << QStringList{} << true << QStringLiteral("A")
        << false << false << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")} << saved
        << check;
    // Comparison is case-sensitive, so "A" is new next to "a".
    QTest::newRow("differs from the newest only in case")
        << QStringList{QStringLiteral("a")} << QStringList{} << true << QStringLiteral("A") << false << false
        << QStringList{QStringLiteral("A"), QStringLiteral("a")} << saved << check;
    QTest::newRow("21st clip pushes out the oldest") << twenty << QStringList{} << true << QStringLiteral("clip 21")
                                                     << false << false << afterTwentyFirst << saved << check;
    // Private items store nothing and show the lock toast even though text is present.
    QTest::newRow("concealed item with text")
        << QStringList{} << QStringList{QStringLiteral("org.nspasteboard.ConcealedType")} << true
        << QStringLiteral("hunter2") << false << false << QStringList{} << privateText << lock;
    QTest::newRow("transient item") << QStringList{} << QStringList{QStringLiteral("org.nspasteboard.TransientType")}
                                    << true << QStringLiteral("one-time code") << false << false << QStringList{}
                                    << privateText << lock;
    QTest::newRow("password manager hint")
        << QStringList{} << QStringList{QStringLiteral("x-kde-passwordManagerHint")} << true
        << QStringLiteral("hunter2") << false << false << QStringList{} << privateText << lock;
    // Quiet mode suppresses every toast, the private and no-text ones included.
    QTest::newRow("private item, silently")
        << QStringList{} << QStringList{QStringLiteral("org.nspasteboard.ConcealedType")} << true
        << QStringLiteral("hunter2") << true << false << QStringList{} << QString() << QString();
    QTest::newRow("no text") << QStringList{} << QStringList{} << false << QString() << false << false << QStringList{}
                             << noText << board;
    // An empty string counts the same as no text at all.
    QTest::newRow("empty text") << QStringList{} << QStringList{} << true << QString() << false << false
                                << QStringList{} << noText << board;
    QTest::newRow("no text, silently") << QStringList{} << QStringList{} << false << QString() << true << false
                                       << QStringList{} << QString() << QString();
    QTest::newRow("silently stores without a toast")
        << QStringList{} << QStringList{} << true << QStringLiteral("hello") << true << false
        << QStringList{QStringLiteral("hello")} << QString() << QString();
    // The clip goes into the project that is not selected, named by an explicit target.
    QTest::newRow("into a given project") << QStringList{} << QStringList{} << true << QStringLiteral("hello") << false
                                          << true << QStringList{QStringLiteral("hello")} << saved << check;
}

void TestProjectOperations::captureClipboard()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, markers);
    QFETCH(bool, hasText);
    QFETCH(QString, text);
    QFETCH(bool, silently);
    QFETCH(bool, intoOther);
    QFETCH(QStringList, expected);
    QFETCH(QString, toast);
    QFETCH(QString, symbol);

    StoreHarness harness;
    PersistedState state = projectsNamed({QStringLiteral("Selected"), QStringLiteral("Other")}, 0);
    // The project the clip should land in: index 1 when intoOther is set, otherwise the selected
    // index 0.
    Project &target = state.projects[intoOther ? 1 : 0];
    // Existing clips get stamps 1000, 999, and so on in list order, so newest-first also means
    // descending time and any fresh clip must beat 1000.
    Timestamp stamp = 1000;
    for (const QString &clip : existing)
        target.clips.push_back(ClipboardClip{Uuid::fresh(), clip, stamp--});
    const QUuid targetID = target.id;
    // A copy of the other project, which must come out exactly as it went in.
    const Project bystander = state.projects[intoOther ? 0 : 1];
    QVERIFY(harness.writeLibrary(state));
    if (hasText) {
        harness.pasteboard.put(text, markers);
    } else {
        // Without text, the fake offers only an image type plus any markers, and plainText yields
        // nullopt.
        harness.pasteboard.itemTypes = QStringList{QStringLiteral("image/png")} + markers;
        harness.pasteboard.text = std::nullopt;
    }
    auto store = harness.open();

    // A null target means the selected project. quietly or yes decides whether a toast is raised.
    store->actions().captureClipboard(intoOther ? std::optional(targetID) : std::nullopt,
                                      silently ? ShelfActions::Announce::quietly : ShelfActions::Announce::yes);

    const std::vector<ClipboardClip> clips = findProject(*store, targetID)->clips;
    QCOMPARE(clipTexts(clips), expected);
    QVERIFY(clips.size() <= 20);
    // Only when the list changed: the new front clip is stamped now, and the rest match the old
    // list from its start. For the 21st clip that compares 19 new entries against the first 19 old
    // ones, so the dropped "clip 1" is ignored.
    if (clipTexts(clips) != existing) {
        QVERIFY(clips.front().capturedAt > 1000); // a fresh clip, stamped now
        // Earlier clips are kept as they were.
        const std::vector<ClipboardClip> before = state.projects[intoOther ? 1 : 0].clips;
        QVERIFY(std::equal(clips.begin() + 1, clips.end(), before.begin()));
    }
    QCOMPARE(*findProject(*store, bystander.id), bystander);
    QCOMPARE(store->toast(), toastOf(toast, symbol));
}

void TestProjectOperations::copyToClipboardReplacesTheItem()
{
    StoreHarness harness;
    // Starting from a concealed item checks that copying replaces every old format, not just the
    // text.
    harness.pasteboard.put(QStringLiteral("secret"), {QStringLiteral("org.nspasteboard.ConcealedType")});
    auto store = harness.open();

    store->actions().copyToClipboard(QStringLiteral("cmake --build build"));
    // Exactly one write reaches the pasteboard for one copy.
    QCOMPARE(harness.pasteboard.writes, 1);
    QCOMPARE(harness.pasteboard.plainText(), std::optional(QStringLiteral("cmake --build build")));
    QVERIFY(!Pasteboard::isPrivate(harness.pasteboard.types()));
    QCOMPARE(store->toast(), toastOf(QStringLiteral("Copied"), QStringLiteral("doc.on.doc.fill")));
}

void TestProjectOperations::captureOpenBrowserTabs_data()
{
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("symbol");

    const QString a = QStringLiteral("https://a.example/");
    const QString b = QStringLiteral("https://b.example/");
    const QString c = QStringLiteral("https://c.example/");
    const QString fill = QStringLiteral("safari.fill");
    QTest::newRow("no tabs open") << QStringList{a} << QStringList{} << true << QStringList{a}
                                  << QStringLiteral("No browser tabs found") << QStringLiteral("safari");
    // New tabs are appended in the order the open list gives them: c, then b.
    QTest::newRow("two new, appended in order") << QStringList{a} << QStringList{c, b} << true << QStringList{a, c, b}
                                                << QStringLiteral("Captured 2 open tabs") << fill;
    // Only c is new; b and a match saved links and are skipped.
    QTest::newRow("one new among saved") << QStringList{a, b} << QStringList{b, c, a} << true << QStringList{a, b, c}
                                         << QStringLiteral("Captured 1 open tab") << fill;
    QTest::newRow("all already saved") << QStringList{a, b} << QStringList{b, a} << true << QStringList{a, b}
                                       << QStringLiteral("Open tabs are already saved") << fill;
    // Duplicates inside the open list are not collapsed; matching is only against links already
    // saved.
    QTest::newRow("two tabs on one address are both kept")
        << QStringList{} << QStringList{a, a} << true << QStringList{a, a} << QStringLiteral("Captured 2 open tabs")
        << fill;
    // URLs match as exact text, so a host differing in case counts as new.
    QTest::newRow("address differing in case is new")
        << QStringList{a} << QStringList{QStringLiteral("https://A.example/")} << true
        << QStringList{a, QStringLiteral("https://A.example/")} << QStringLiteral("Captured 1 open tab") << fill;
    // With no selection the saved links stay as they were and the toast is the already-saved one.
    QTest::newRow("nothing selected") << QStringList{a} << QStringList{b} << false << QStringList{a}
                                      << QStringLiteral("Open tabs are already saved") << fill;
}

void TestProjectOperations::captureOpenBrowserTabs()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, open);
    QFETCH(bool, selected);
    QFETCH(QStringList, expected);
    QFETCH(QString, toast);
    QFETCH(QString, symbol);

    StoreHarness harness;
    // -1 leaves the file with no selection. The explicit clear below makes sure nothing is
    // selected after open, whatever the store picks while loading.
    PersistedState state = projectsNamed({QStringLiteral("Web")}, selected ? 0 : -1);
    state.projects[0].links = linksTo(saved);
    QVERIFY(harness.writeLibrary(state));
    harness.tabs.tabs = linksTo(open);
    auto store = harness.open();
    if (!selected)
        store->setSelectedProjectID(std::nullopt);

    store->actions().captureOpenBrowserTabs();

    const std::vector<LinkItem> links = store->projects()[0].links;
    QCOMPARE(urlsOf(links), expected);
    // The captured records go in as they came, after the saved ones.
    QVERIFY(std::equal(state.projects[0].links.begin(), state.projects[0].links.end(), links.begin()));
    // Each added link must equal one of the harness's tab records, so captured records are taken
    // over as they came.
    for (size_t i = state.projects[0].links.size(); i < links.size(); ++i) {
        QVERIFY(std::find(harness.tabs.tabs.begin(), harness.tabs.tabs.end(), links[i]) != harness.tabs.tabs.end());
    }
    QCOMPARE(store->toast(), toastOf(toast, symbol));
}

void TestProjectOperations::captureTabsTwice()
{
    StoreHarness harness;
    QVERIFY(harness.writeLibrary(projectsNamed({QStringLiteral("Web")})));
    harness.tabs.tabs = linksTo({QStringLiteral("https://a.example/"), QStringLiteral("https://b.example/")});
    auto store = harness.open();

    // A second capture of the same tabs adds nothing: the toast turns to already-saved and the
    // links stay as after the first run.
    store->actions().captureOpenBrowserTabs();
    QCOMPARE(store->toast(), toastOf(QStringLiteral("Captured 2 open tabs"), QStringLiteral("safari.fill")));
    const std::vector<LinkItem> afterFirst = store->projects()[0].links;
    store->actions().captureOpenBrowserTabs();
    QCOMPARE(store->toast(), toastOf(QStringLiteral("Open tabs are already saved"), QStringLiteral("safari.fill")));
    QCOMPARE(store->projects()[0].links, afterFirst);
}

void TestProjectOperations::captureOpenFolders_data()
{
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QStringList>("expectedPaths");
    QTest::addColumn<QStringList>("expectedNames"); // of the added folders
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("symbol");

    const QString docs = QStringLiteral("/home/u/Documents");
    const QString work = QStringLiteral("/home/u/Work/");
    const QString film = QStringLiteral("/media/Footage");
    const QString fill = QStringLiteral("folder.fill");
    QTest::newRow("no windows") << QStringList{docs} << QStringList{} << true << QStringList{docs} << QStringList{}
                                << QStringLiteral("No open folders found") << QStringLiteral("folder");
    // Names come from the last path component. "/home/u/Work/" still gives "Work" despite its
    // trailing slash, and "/media/Footage" gives "Footage". Saved docs is skipped.
    QTest::newRow("new folders named by their last component")
        << QStringList{docs} << QStringList{work, docs, film} << true << QStringList{docs, work, film}
        << QStringList{QStringLiteral("Work"), QStringLiteral("Footage")} << QStringLiteral("Captured 2 folders")
        << fill;
    QTest::newRow("one new") << QStringList{} << QStringList{film} << true << QStringList{film}
                             << QStringList{QStringLiteral("Footage")} << QStringLiteral("Captured 1 folder") << fill;
    // The root path has no last component, so its name is "/" itself.
    QTest::newRow("root folder") << QStringList{} << QStringList{QStringLiteral("/")} << true
                                 << QStringList{QStringLiteral("/")} << QStringList{QStringLiteral("/")}
                                 << QStringLiteral("Captured 1 folder") << fill;
    // Saved "/home/u/Work" and open "/home/u/Work/" differ as text, so the open one is added
    // beside it.
    QTest::newRow("exact text: a trailing slash is a different path")
        << QStringList{QStringLiteral("/home/u/Work")} << QStringList{work} << true
        << QStringList{QStringLiteral("/home/u/Work"), work} << QStringList{QStringLiteral("Work")}
        << QStringLiteral("Captured 1 folder") << fill;
    QTest::newRow("all saved") << QStringList{docs, film} << QStringList{film, docs} << true << QStringList{docs, film}
                               << QStringList{} << QStringLiteral("Open folders are already saved") << fill;
    // With nothing selected nothing is added, and the toast is the already-saved one.
    QTest::newRow("nothing selected") << QStringList{} << QStringList{film} << false << QStringList{} << QStringList{}
                                      << QStringLiteral("Open folders are already saved") << fill;
}

void TestProjectOperations::captureOpenFolders()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, open);
    QFETCH(bool, selected);
    QFETCH(QStringList, expectedPaths);
    QFETCH(QStringList, expectedNames);
    QFETCH(QString, toast);
    QFETCH(QString, symbol);

    StoreHarness harness;
    PersistedState state = projectsNamed({QStringLiteral("Files")}, selected ? 0 : -1);
    // Saved folders are all named "saved", so the names checked below can only come from added
    // folders.
    for (const QString &path : saved)
        state.projects[0].folders.push_back(
            FolderItem{Uuid::fresh(), QStringLiteral("saved"), path, QStringLiteral("folder")});
    QVERIFY(harness.writeLibrary(state));
    harness.folders.folders = open;
    auto store = harness.open();
    if (!selected)
        store->setSelectedProjectID(std::nullopt);

    store->actions().captureOpenFolders();

    const std::vector<FolderItem> folders = store->projects()[0].folders;
    QStringList paths;
    for (const FolderItem &folder : folders)
        paths.append(folder.path);
    QCOMPARE(paths, expectedPaths);
    QVERIFY(std::equal(state.projects[0].folders.begin(), state.projects[0].folders.end(), folders.begin()));
    QStringList addedNames;
    // Every added folder gets the filled symbol and an id unlike any entry before it, saved or
    // added.
    for (size_t i = state.projects[0].folders.size(); i < folders.size(); ++i) {
        addedNames.append(folders[i].name);
        QCOMPARE(folders[i].symbol, QStringLiteral("folder.fill"));
        for (size_t j = 0; j < i; ++j)
            QVERIFY(folders[j].id != folders[i].id);
    }
    QCOMPARE(addedNames, expectedNames);
    QCOMPARE(store->toast(), toastOf(toast, symbol));
}

void TestProjectOperations::saveCapture_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tickAll");
    QTest::addColumn<Block>("block");
    QTest::addColumn<QString>("accent"); // empty: nothing is saved

    // The accent comes from the existing count: 1 gives coral, 7 gives coral again (7 mod 6 is 1),
    // and 6 gives electric. The name is trimmed, so "  Moonbase " becomes "Moonbase".
    QTest::newRow("first capture takes the second accent")
        << 1 << QStringLiteral("  Moonbase ") << true << Block::none << QStringLiteral("coral");
    QTest::newRow("accents wrap after six")
        << 7 << QStringLiteral("Moonbase") << true << Block::none << QStringLiteral("coral");
    QTest::newRow("six projects give the first accent")
        << 6 << QStringLiteral("Moonbase") << true << Block::none << QStringLiteral("electric");
    // A name made only of whitespace refuses the save.
    QTest::newRow("blank name") << 1 << QStringLiteral(" \n ") << true << Block::none << QString();
    // With no candidate ticked there is nothing to save, so the save is refused.
    QTest::newRow("nothing ticked") << 1 << QStringLiteral("Moonbase") << false << Block::none << QString();
    QTest::newRow("refused while a resume runs")
        << 1 << QStringLiteral("Moonbase") << true << Block::restoring << QString();
}

void TestProjectOperations::saveCapture()
{
    QFETCH(int, existing);
    QFETCH(QString, name);
    QFETCH(bool, tickAll);
    QFETCH(Block, block);
    QFETCH(QString, accent);

    StoreHarness harness;
    QStringList names;
    for (int i = 0; i < existing; ++i)
        names.append(QStringLiteral("Project %1").arg(i));
    QVERIFY(harness.writeLibrary(projectsNamed(names)));
    auto store = harness.open();
    // A search that matches nothing is set first, so a successful save can be shown to clear it
    // and reveal the new project.
    store->setSearchText(QStringLiteral("zzz"));
    applyBlock(harness, store, block);

    Suggestion folder;
    folder.kind = Suggestion::Kind::folder;
    folder.value = QStringLiteral("/home/u/Moonbase");
    folder.title = QStringLiteral("Moonbase");
    Suggestion tab;
    tab.kind = Suggestion::Kind::tab;
    tab.value = QStringLiteral("https://docs.example/moonbase");
    // Spaces around the tab title check that link titles are trimmed too.
    tab.title = QStringLiteral("  Moonbase docs ");
    tab.browser = QStringLiteral("Chromium");
    // Built from one folder and one tab candidate; clearing selected below unticks both.
    CaptureDraft draft = CaptureDraft::fromCandidates({folder, tab});
    draft.name = name;
    if (!tickAll)
        draft.selected.clear();
    const std::vector<Project> before = store->projects();

    const bool saved = store->saveCapture(draft);

    // An empty accent column means the save must return false.
    QCOMPARE(saved, !accent.isEmpty());
    if (!saved) {
        // A refused save leaves the project list exactly as it was.
        QCOMPARE(store->projects(), before);
        return;
    }
    QCOMPARE(store->projects().size(), before.size() + 1);
    const Project shelf = store->projects().front();
    QCOMPARE(store->selectedProjectID(), std::optional<QUuid>(shelf.id));
    QCOMPARE(store->searchText(), QString());
    QCOMPARE(AccentColors::rawValue(shelf.accent), accent);
    QCOMPARE(shelf.name, QStringLiteral("Moonbase"));
    QCOMPARE(shelf.subtitle, QStringLiteral("Captured workspace"));
    QCOMPARE(shelf.folders.size(), size_t(1));
    QCOMPARE(shelf.folders[0].path, folder.value);
    QCOMPARE(shelf.links.size(), size_t(1));
    QCOMPARE(shelf.links[0].title, QStringLiteral("Moonbase docs"));
    QCOMPARE(shelf.links[0].browser, tab.browser);
    QCOMPARE(store->toast(), toastOf(QStringLiteral("Saved Moonbase"), QStringLiteral("checkmark.circle.fill")));
    // Written at once, not at the next debounced save.
    const std::optional<PersistedState> onDisk = harness.readLibrary();
    QVERIFY(onDisk);
    QCOMPARE(onDisk->projects.front(), shelf);
}

void TestProjectOperations::createSnapshot_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<QString>("focusNote");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedNote");

    // The snapshot is named by count plus one. An empty focus note falls back to a fixed note; a
    // set one is used as the note.
    QTest::newRow("first, no focus note")
        << 0 << QString() << QStringLiteral("Snapshot 1") << QStringLiteral("Manual workspace checkpoint");
    QTest::newRow("third, with focus note")
        << 2 << QStringLiteral("Ship the beta") << QStringLiteral("Snapshot 3") << QStringLiteral("Ship the beta");
}

void TestProjectOperations::createSnapshot()
{
    QFETCH(int, existing);
    QFETCH(QString, focusNote);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedNote);

    StoreHarness harness;
    PersistedState state = projectsNamed({QStringLiteral("Other"), QStringLiteral("Shot")}, 1);
    Project &project = state.projects[1];
    project.focusNote = focusNote;
    // Links and folders are set so the snapshot can be shown to record their ids in list order.
    project.links = linksTo({QStringLiteral("https://a.example/"), QStringLiteral("https://b.example/")});
    project.folders = {FolderItem{Uuid::fresh(), QStringLiteral("F"), QStringLiteral("/f"), QStringLiteral("folder")}};
    for (int i = 0; i < existing; ++i)
        project.snapshots.push_back(ProjectSnapshot{Uuid::fresh(), QStringLiteral("Old %1").arg(i), 1, {}, {}, {}});
    QVERIFY(harness.writeLibrary(state));
    auto store = harness.open();

    store->actions().createSnapshot();

    const Project after = store->projects()[1];
    QCOMPARE(after.snapshots.size(), size_t(existing + 1));
    // The new snapshot goes in front; the older ones follow unchanged.
    const ProjectSnapshot snapshot = after.snapshots.front();
    QCOMPARE(snapshot.name, expectedName);
    QCOMPARE(snapshot.note, expectedNote);
    QCOMPARE(snapshot.linkIDs, (std::vector{project.links[0].id, project.links[1].id}));
    QCOMPARE(snapshot.folderIDs, std::vector{project.folders[0].id});
    QVERIFY(snapshot.createdAt > 1);
    QVERIFY(std::equal(project.snapshots.begin(), project.snapshots.end(), after.snapshots.begin() + 1));
    // The unselected project is left untouched.
    QCOMPARE(store->projects()[0], state.projects[0]);
    QCOMPARE(store->toast(), toastOf(QStringLiteral("Workspace snapshot saved"), QStringLiteral("camera.fill")));
}

// Where the fake save prompt points the export, one value per data row.
enum class ExportTarget {
    cancel,
    library,
    backup,
    libraryByDots,
    libraryBySymlink,
    freshFile,
    existingFile,
    missingFolder
};

void TestProjectOperations::exportLibrary_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("error"); // empty: none; "*": any

    // Any choice that lands on the library or its backup is refused with this message, whether
    // named directly, through dot segments or through a link.
    const QString separate = QStringLiteral("Choose a separate file for your recovery copy.");
    QTest::newRow("cancelled") << int(ExportTarget::cancel) << QString();
    QTest::newRow("onto the library") << int(ExportTarget::library) << separate;
    QTest::newRow("onto the backup") << int(ExportTarget::backup) << separate;
    QTest::newRow("onto the library through dot segments") << int(ExportTarget::libraryByDots) << separate;
    QTest::newRow("onto the library through a link") << int(ExportTarget::libraryBySymlink) << separate;
    QTest::newRow("a new file") << int(ExportTarget::freshFile) << QString();
    QTest::newRow("replacing a file") << int(ExportTarget::existingFile) << QString();
    // A missing folder must raise an error, but its text is not fixed.
    QTest::newRow("in a folder that does not exist") << int(ExportTarget::missingFolder) << QStringLiteral("*");
}

void TestProjectOperations::exportLibrary()
{
    QFETCH(int, target);
    QFETCH(QString, error);

    StoreHarness harness;
    QVERIFY(harness.writeLibrary(projectsNamed({QStringLiteral("A"), QStringLiteral("B")})));
    auto store = harness.open();
    // A toggle followed by flush gives the file real content. The addProject after the flush is an
    // unsaved edit that the export must still include.
    store->toggleFavorite();
    QVERIFY(store->flush());
    store->addProject(); // an edit not saved yet goes into the copy too
    // The raw bytes of the library and the backup are kept to prove the export never writes them,
    // even when the prompt points straight at them.
    const QByteArray libraryBefore = *StoreHarness::read(harness.libraryPath());
    const QByteArray backupBefore = *StoreHarness::read(harness.backup());
    // Cleared so a successful export can be shown to raise no toast of its own.
    store->setToast(std::nullopt);

    const QString elsewhere = harness.dir.path() + QStringLiteral("/Exports/Corvane Recovery.json");
    // Stays empty in rows where no exported file is expected.
    QString written; // where the copy should land
    switch (ExportTarget(target)) {
    case ExportTarget::cancel:
        break;
    case ExportTarget::library:
        harness.prompts.saveLocation = harness.libraryPath();
        break;
    case ExportTarget::backup:
        harness.prompts.saveLocation = harness.backup();
        break;
    case ExportTarget::libraryByDots:
        // Walks up one level and back down with dot segments; only a normalised path shows it is
        // the library.
        harness.prompts.saveLocation = harness.folder() + QStringLiteral("/../Corvane/./shelf.json");
        break;
    case ExportTarget::libraryBySymlink:
        QVERIFY(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
        // elsewhere becomes a link to the library, so the check must resolve links and not just
        // compare path text.
        QVERIFY(QFile::link(harness.libraryPath(), elsewhere));
        harness.prompts.saveLocation = elsewhere;
        break;
    case ExportTarget::freshFile:
        QVERIFY(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
        harness.prompts.saveLocation = written = elsewhere;
        break;
    case ExportTarget::existingFile:
        // A longer file already sits there. Any leftover bytes past the new contents would fail
        // the byte compare below.
        QVERIFY(StoreHarness::write(elsewhere, "an older copy that is much longer than nothing at all"));
        harness.prompts.saveLocation = written = elsewhere;
        break;
    case ExportTarget::missingFolder:
        harness.prompts.saveLocation = harness.dir.path() + QStringLiteral("/missing/Corvane Recovery.json");
        break;
    }

    store->actions().exportLibrary();

    // The prompt is shown in every row, cancel included, and suggests one file name.
    QCOMPARE(harness.prompts.proposedNames, QStringList{QStringLiteral("Corvane Recovery.json")});
    if (error.isEmpty()) {
        QCOMPARE(harness.prompts.errors, QStringList());
    } else {
        QCOMPARE(harness.prompts.errors.size(), 1);
        if (error != QLatin1String("*"))
            QCOMPARE(harness.prompts.errors.front(), error);
        else
            QVERIFY(!harness.prompts.errors.front().isEmpty());
    }
    if (!written.isEmpty()) {
        // The exported bytes equal the encoding of the in-memory state, unsaved project included.
        QCOMPARE(StoreHarness::read(written), std::optional(LibraryFile::encode(stateOf(*store))));
        // The folder holds only the export, with no temporary or leftover file beside it.
        QCOMPARE(QDir(QFileInfo(written).absolutePath()).entryList(QDir::Files),
                 QStringList{QFileInfo(written).fileName()});
    }
    // The library and its backup are never the export's business, and success shows no toast.
    QCOMPARE(StoreHarness::read(harness.libraryPath()), std::optional(libraryBefore));
    QCOMPARE(StoreHarness::read(harness.backup()), std::optional(backupBefore));
    // Success raises no toast; failures are reported only through the prompt's errors.
    QCOMPARE(store->toast(), std::nullopt);
}

void TestProjectOperations::exportKeepsInMemoryEditsWhileUnavailable()
{
    StoreHarness harness;
    // Undecodable bytes make the store open with the library unavailable.
    QVERIFY(StoreHarness::write(harness.libraryPath(), "unreadable"));
    auto store = harness.open();
    QVERIFY(store->libraryUnavailable());
    // The edit exists only in memory; the library file cannot take it.
    store->setProjects({makeProject(QStringLiteral("Kept in memory"))});
    const QString copy = harness.dir.path() + QStringLiteral("/copy.json");
    harness.prompts.saveLocation = copy;

    store->actions().exportLibrary();

    QCOMPARE(harness.prompts.errors, QStringList());
    // The export still writes the in-memory state while the library cannot be loaded.
    QCOMPARE(LibraryFile::decode(*StoreHarness::read(copy)), stateOf(*store));
    // The unreadable library itself is left byte for byte as it was.
    QCOMPARE(StoreHarness::read(harness.libraryPath()), std::optional(QByteArray("unreadable")));
}

// QTEST_GUILESS_MAIN runs with a core application only; clipboard access goes through the harness
// pasteboard.
QTEST_GUILESS_MAIN(TestProjectOperations)
#include "tst_projectoperations.moc"
