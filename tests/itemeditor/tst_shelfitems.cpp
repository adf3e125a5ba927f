// The rules behind the item editor: when a draft may be saved, what adding and editing write into a
// project, and what the store does around them.
#include "store/ShelfItems.h"
#include "store/StoreHarness.h"
#include "support/IsolatedHome.h"

#include <QDir>
#include <QTest>

#include <set>

namespace {

// A project holding one item of every kind, each with fields the editor never shows set to
// something other than their defaults.
Project stockedProject()
{
    // Each list gets exactly one item, so idOf (index zero) and lastValue (the back) name the same
    // item in this project, and that item is the one applyTo replaces in the edit tests.
    Project project = makeProject(QStringLiteral("Atlas"));
    // The icon differs from the one addTo gives a new folder, so an edit that reset it would show
    // in editingKeepsWhatTheEditorDoesNotShow.
    project.folders.push_back(FolderItem{Uuid::fresh(), QStringLiteral("Site"), QStringLiteral("/srv/site"),
                                         QStringLiteral("shippingbox.fill")});
    // The browser, the icon and the final flag all differ from what addTo writes for a new link,
    // which has no browser, another icon and the flag true.
    project.links.push_back(LinkItem{Uuid::fresh(), QStringLiteral("Docs"), QStringLiteral("https://docs.example"),
                                     QStringLiteral("Firefox"), QStringLiteral("globe"), false});
    // runOnRestore is true and managedJob is absent; the edit tests expect a draft that does not
    // set them to overwrite both.
    project.commands.push_back(CommandItem{Uuid::fresh(), QStringLiteral("Serve"), QStringLiteral("make serve"),
                                           QStringLiteral("/srv/site"), true, std::nullopt});
    // lastOpened and the spot never appear in a draft, so the edit tests can see whether applyTo
    // keeps them; the spot survives only while the path names the same file.
    project.documents.push_back(DocumentItem{Uuid::fresh(), QStringLiteral("Brief"), QStringLiteral("/srv/brief.pdf"),
                                             500,
                                             DocumentSpot{DocumentSpot::Position::page(12), QStringLiteral("Fig. 3")}});
    return project;
}

// Reads index zero of the kind's list, so that list must not be empty, or at() throws.
QUuid idOf(const Project &project, AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
        return project.folders.at(0).id;
    case AddItemKind::link:
        return project.links.at(0).id;
    case AddItemKind::command:
        return project.commands.at(0).id;
    case AddItemKind::document:
        return project.documents.at(0).id;
    }
    // Reached only when kind holds none of the four enumerators; the result is then a null QUuid.
    return {};
}

// Every other field keeps ItemDraft's default, which draftOfExistingItem relies on when it
// compares these drafts with what ItemDraft::of returns.
ItemDraft draftOf(AddItemKind kind, const QString &title, const QString &value)
{
    ItemDraft draft;
    draft.kind = kind;
    draft.title = title;
    draft.value = value;
    return draft;
}

// The stored path or address of the last item of that kind.
QString lastValue(const Project &project, AddItemKind kind)
{
    // back() needs a non-empty list, so this is only asked after an item of that kind was added or
    // is known to be there.
    switch (kind) {
    case AddItemKind::folder:
        return project.folders.back().path;
    case AddItemKind::link:
        return project.links.back().url;
    case AddItemKind::command:
        return project.commands.back().command;
    case AddItemKind::document:
        return project.documents.back().path;
    }
    return {};
}

} // namespace

// Each _data slot fills a table whose rows QFETCH reads in the slot of the same name without the
// suffix; every row runs as its own case.
class ShelfItemsTest : public QObject {
    Q_OBJECT

private slots:
    void saveability_data();
    void saveability();
    void addingWritesTheKindsRecord();
    void storedValue_data();
    void storedValue();
    void commandWorkingDirectory_data();
    void commandWorkingDirectory();
    void draftOfExistingItem();
    void editingKeepsWhatTheEditorDoesNotShow();
    void documentSpotFollowsItsFile_data();
    void documentSpotFollowsItsFile();
    void takingAChosenLocation_data();
    void takingAChosenLocation();
    void addItemThroughTheStore_data();
    void addItemThroughTheStore();
    void addItemWithoutSelectionOnlyToasts();
    void refusedDraftChangesNothing();
    void editItemThroughTheStore();

private:
    // Kept for the whole test object; storedValue checks that QDir::homePath() lies under its
    // path, so an expanded tilde is compared against that folder.
    IsolatedHome m_home;
};

void ShelfItemsTest::saveability_data()
{
    QTest::addColumn<AddItemKind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<bool>("saveable");
    QTest::addColumn<QString>("refusal"); // empty: none

    // A one-character string holding U+0000, joined into values to reach the NUL refusals.
    const QString nul(QChar(u'\0'));
    const auto folder = AddItemKind::folder;
    const auto command = AddItemKind::command;
    QTest::newRow("plain") << folder << "Site"
                           << "/srv"
                           << "" << true << "";
    // A blank title blocks saving yet gives no refusal text: problem() is set while refusal()
    // stays empty.
    QTest::newRow("empty title") << folder << ""
                                 << "/srv"
                                 << "" << false << "";
    QTest::newRow("spaces-only title") << folder << "   "
                                       << "/srv"
                                       << "" << false << "";
    QTest::newRow("tabs and spaces title") << folder << "\t \t"
                                           << "/srv"
                                           << "" << false << "";
    // A no-break space alone counts as blank, like ordinary spaces and tabs.
    QTest::newRow("no-break space title") << folder << QString(QChar(0x00A0)) << "/srv"
                                          << "" << false << "";
    // Unlike spaces and tabs, a lone line break leaves the title saveable.
    QTest::newRow("line break is content") << folder << "\n"
                                           << "/srv"
                                           << "" << true << "";
    // Padding does not block saving; addingWritesTheKindsRecord shows it is also stored as typed.
    QTest::newRow("padded title") << command << " Build "
                                  << "make"
                                  << "" << true << "";
    // Blank values behave like blank titles: not saveable, no refusal text.
    QTest::newRow("spaces-only value") << folder << "Site"
                                       << "  "
                                       << "" << false << "";
    // The refusal names what the value is for the kind: a path for folders and documents, a
    // command, a URL for links.
    QTest::newRow("NUL in path") << folder << "Site"
                                 << "/srv" + nul + "x"
                                 << "" << false << "A path can’t contain a NUL character.";
    QTest::newRow("NUL in document path")
        << AddItemKind::document << "Brief" << nul << "" << false << "A path can’t contain a NUL character.";
    QTest::newRow("NUL in command") << command << "Run"
                                    << "make" + nul << "" << false << "A command can’t contain a NUL character.";
    QTest::newRow("NUL in URL") << AddItemKind::link << "Docs"
                                << "a" + nul + "b"
                                << "" << false << "A URL can’t contain a NUL character.";
    // For commands the working directory is checked too, with a message of its own.
    QTest::newRow("NUL in working directory")
        << command << "Run"
        << "make"
        << "/srv" + nul << false << "A working directory can’t contain a NUL character.";
    // The working directory field is only read for commands.
    QTest::newRow("working directory of a folder") << folder << "Site"
                                                   << "/srv" << nul << true << "";
    // A refusal is reported even when the title is also blank, so problem() returns the refusal
    // text rather than nothing.
    QTest::newRow("refusal wins over blank title")
        << folder << "" << nul << "" << false << "A path can’t contain a NUL character.";
    // The limit is inclusive: exactly maxValueLength characters pass, and one more gives the
    // refusal.
    QTest::newRow("longest value") << command << "Run" << QString(ItemDraft::maxValueLength, u'x') << "" << true << "";
    QTest::newRow("value too long") << command << "Run" << QString(ItemDraft::maxValueLength + 1, u'x') << "" << false
                                    << "The command is too long (more than 32,768 characters).";
    // Titles follow the same inclusive rule with maxTitleLength.
    QTest::newRow("longest title") << folder << QString(ItemDraft::maxTitleLength, u'x') << "/srv"
                                   << "" << true << "";
    QTest::newRow("title too long") << folder << QString(ItemDraft::maxTitleLength + 1, u'x') << "/srv"
                                    << "" << false << "The name is too long (more than 1,024 characters).";
    // The working directory is held to maxValueLength, the same limit as the value.
    QTest::newRow("working directory too long") << command << "Run"
                                                << "make" << QString(ItemDraft::maxValueLength + 1, u'x') << false
                                                << "The working directory is too long (more than 32,768 characters).";
}

void ShelfItemsTest::saveability()
{
    QFETCH(AddItemKind, kind);
    QFETCH(QString, title);
    QFETCH(QString, value);
    QFETCH(QString, workingDirectory);
    QFETCH(bool, saveable);
    QFETCH(QString, refusal);

    ItemDraft draft = draftOf(kind, title, value);
    draft.workingDirectory = workingDirectory;
    // Saveable means problem() holds nothing.
    QCOMPARE(!draft.problem().has_value(), saveable);
    // A draft without a refusal compares as the empty string, matching the rows whose refusal
    // column is empty.
    QCOMPARE(draft.refusal().value_or(QString()), refusal);
    // When there is a refusal, problem() reports that same text; for blank fields only the absence
    // of saveability is checked.
    if (!refusal.isEmpty())
        QCOMPARE(draft.problem(), std::optional(refusal));
}

void ShelfItemsTest::addingWritesTheKindsRecord()
{
    Project project = stockedProject();
    const Project before = project;

    // Both title and value carry spaces, and the record below keeps them, so adding trims neither.
    ItemDraft command = draftOf(AddItemKind::command, QStringLiteral(" Build "), QStringLiteral(" make all "));
    command.runOnRestore = true;
    // One item of each kind is appended; 4242 becomes a new document's lastOpened.
    for (AddItemKind kind : AddItemKinds::allCases()) {
        ItemDraft draft =
            kind == AddItemKind::command ? command : draftOf(kind, QStringLiteral(" Name "), QStringLiteral("/x/y"));
        addTo(project, draft, 4242);
    }

    // Appended after what was there, with fresh ids; nothing else of the project changes.
    QCOMPARE(project.folders.size(), 2u);
    // The stocked folder stays first and unchanged; the new one is appended after it.
    QCOMPARE(project.folders.front(), before.folders.front());
    const FolderItem &folder = project.folders.back();
    // The new id is neither null nor the stocked item's id.
    QVERIFY(!folder.id.isNull() && folder.id != before.folders.front().id);
    // A new folder gets the default icon rather than the stocked one.
    QCOMPARE(folder,
             (FolderItem{folder.id, QStringLiteral(" Name "), QStringLiteral("/x/y"), QStringLiteral("folder.fill")}));

    QCOMPARE(project.links.size(), 2u);
    const LinkItem &link = project.links.back();
    QCOMPARE(link, (LinkItem{link.id, QStringLiteral(" Name "), QStringLiteral("https:///x/y"), std::nullopt,
                             QStringLiteral("safari.fill"), true}));

    QCOMPARE(project.commands.size(), 2u);
    const CommandItem &added = project.commands.back();
    // An empty working directory is stored as none, and managedJob is written from the draft's
    // default.
    QCOMPARE(added, (CommandItem{added.id, QStringLiteral(" Build "), QStringLiteral(" make all "), std::nullopt, true,
                                 false}));
    // Written even when off, so the library says which way the user chose.
    QVERIFY(added.managedJob.has_value());

    QCOMPARE(project.documents.size(), 2u);
    const DocumentItem &document = project.documents.back();
    // A new document gets the given lastOpened and no spot.
    QCOMPARE(document,
             (DocumentItem{document.id, QStringLiteral(" Name "), QStringLiteral("/x/y"), 4242, std::nullopt}));

    // A set keeps distinct ids only, so a size of four shows no two new items share an id, across
    // kinds too.
    const std::set<QUuid> ids{folder.id, link.id, added.id, document.id};
    QCOMPARE(ids.size(), 4u);
    // With the appended items popped, the project must equal the original, showing nothing else
    // was touched.
    project.folders.pop_back();
    project.links.pop_back();
    project.commands.pop_back();
    project.documents.pop_back();
    QCOMPARE(project, before);
}

void ShelfItemsTest::storedValue_data()
{
    QTest::addColumn<AddItemKind>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // "{HOME}" stands for the home folder

    const auto link = AddItemKind::link;
    QTest::newRow("bare host") << link << "example.com"
                               << "https://example.com";
    QTest::newRow("https kept") << link << "https://example.com/a"
                                << "https://example.com/a";
    QTest::newRow("other scheme kept") << link << "mailto://x"
                                       << "mailto://x";
    // Here "://" comes after a path, yet the value is still stored unchanged rather than prefixed.
    QTest::newRow(":// in the middle") << link << "example.com/a://b"
                                       << "example.com/a://b";
    // "http:/" has one slash, so it is not taken as a scheme and the prefix is added in front of
    // it.
    QTest::newRow("single slash is no scheme") << link << "http:/x"
                                               << "https://http:/x";
    // Spaces are not trimmed before the prefix is added.
    QTest::newRow("spaces kept") << link << " example.com "
                                 << "https:// example.com ";
    // A tilde means nothing in a link; it is prefixed like any other text.
    QTest::newRow("tilde in a link") << link << "~/x"
                                     << "https://~/x";

    // Folders and documents share the path rules; rawValue gives each row a distinct name per
    // kind.
    for (AddItemKind kind : {AddItemKind::folder, AddItemKind::document}) {
        const QByteArray name = AddItemKinds::rawValue(kind).toUtf8();
        // A tilde alone becomes the home folder itself.
        QTest::newRow(name + ": tilde alone") << kind << "~"
                                              << "{HOME}";
        QTest::newRow(name + ": tilde slash") << kind << "~/Projects/a b"
                                              << "{HOME}/Projects/a b";
        // A tilde followed by a user name is kept as typed, not looked up.
        QTest::newRow(name + ": other user's tilde") << kind << "~ann/x"
                                                     << "~ann/x";
        // The tilde is expanded only as the very first character; a leading space stops it.
        QTest::newRow(name + ": tilde not first") << kind << " ~/x"
                                                  << " ~/x";
        // A file URL becomes a plain path with its percent escapes decoded.
        QTest::newRow(name + ": file URL") << kind << "file:///tmp/My%20Docs/a.pdf"
                                           << "/tmp/My Docs/a.pdf";
        // The scheme is matched without regard to case.
        QTest::newRow(name + ": upper-case scheme") << kind << "FILE:///tmp/a"
                                                    << "/tmp/a";
        // A localhost host is dropped, while another host keeps the whole URL as typed.
        QTest::newRow(name + ": localhost URL") << kind << "file://localhost/tmp/a"
                                                << "/tmp/a";
        QTest::newRow(name + ": remote host URL") << kind << "file://server/tmp/a"
                                                  << "file://server/tmp/a";
        // A relative path is not made absolute.
        QTest::newRow(name + ": relative path") << kind << "notes/a.txt"
                                                << "notes/a.txt";
    }
    // Commands get no tilde expansion; the shell that runs them sees the text as typed.
    QTest::newRow("tilde in a command") << AddItemKind::command << "~/bin/run"
                                        << "~/bin/run";
}

void ShelfItemsTest::storedValue()
{
    QFETCH(AddItemKind, kind);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // The placeholder is swapped for the isolated home path before comparing.
    stored.replace(QStringLiteral("{HOME}"), QDir::homePath());
    // Confirms the home folder in use is the isolated one, so expanded tildes are compared against
    // it.
    QVERIFY(QDir::homePath().startsWith(m_home.path()));

    Project added;
    // Adding to an empty project, so the added item is the only one and lastValue reads it.
    addTo(added, draftOf(kind, QStringLiteral("Item"), typed), 1);
    QCOMPARE(lastValue(added, kind), stored);

    // Editing stores a typed value by the same rules.
    Project edited = stockedProject();
    // applyTo returns true when it finds the id under that kind; the stocked project holds one
    // item per kind, so lastValue reads the edited one.
    QVERIFY(applyTo(edited, draftOf(kind, QStringLiteral("Item"), typed), idOf(edited, kind)));
    QCOMPARE(lastValue(edited, kind), stored);
}

void ShelfItemsTest::commandWorkingDirectory_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<std::optional<QString>>("stored");
    // An empty field is stored as no working directory.
    QTest::newRow("empty is none") << "" << std::optional<QString>();
    // Unlike the value, a blank working directory is kept as typed, not treated as empty.
    QTest::newRow("a single space is kept") << " " << std::optional<QString>(QStringLiteral(" "));
    QTest::newRow("padded path kept as typed") << " /srv " << std::optional<QString>(QStringLiteral(" /srv "));
    QTest::newRow("tilde is not expanded") << "~/site" << std::optional<QString>(QStringLiteral("~/site"));
}

void ShelfItemsTest::commandWorkingDirectory()
{
    QFETCH(QString, field);
    QFETCH(std::optional<QString>, stored);

    ItemDraft draft = draftOf(AddItemKind::command, QStringLiteral("Run"), QStringLiteral("make"));
    draft.workingDirectory = field;
    // managedJob set in the draft reaches the record as an engaged optional.
    draft.managedJob = true;
    Project project;
    addTo(project, draft, 1);
    QCOMPARE(project.commands.back().workingDirectory, stored);
    QCOMPARE(project.commands.back().managedJob, std::optional(true));

    Project edited = stockedProject();
    // Editing writes the working directory by the same rules as adding.
    QVERIFY(applyTo(edited, draft, edited.commands.front().id));
    QCOMPARE(edited.commands.front().workingDirectory, stored);
}

void ShelfItemsTest::draftOfExistingItem()
{
    Project project = stockedProject();
    // With the directory gone, the draft read back leaves workingDirectory at its default and can
    // equal one built by draftOf.
    project.commands.front().workingDirectory.reset();

    // Only title and value come back for a folder; its icon is not part of the draft.
    QCOMPARE(ItemDraft::of(project, AddItemKind::folder, idOf(project, AddItemKind::folder)),
             std::optional(draftOf(AddItemKind::folder, QStringLiteral("Site"), QStringLiteral("/srv/site"))));
    QCOMPARE(ItemDraft::of(project, AddItemKind::link, idOf(project, AddItemKind::link)),
             std::optional(draftOf(AddItemKind::link, QStringLiteral("Docs"), QStringLiteral("https://docs.example"))));
    // A command's draft also carries runOnRestore, true in the stocked item.
    ItemDraft command = draftOf(AddItemKind::command, QStringLiteral("Serve"), QStringLiteral("make serve"));
    command.runOnRestore = true;
    QCOMPARE(ItemDraft::of(project, AddItemKind::command, idOf(project, AddItemKind::command)), std::optional(command));
    QCOMPARE(ItemDraft::of(project, AddItemKind::document, idOf(project, AddItemKind::document)),
             std::optional(draftOf(AddItemKind::document, QStringLiteral("Brief"), QStringLiteral("/srv/brief.pdf"))));

    // An id is looked up only in its own kind's list.
    QVERIFY(!ItemDraft::of(project, AddItemKind::link, idOf(project, AddItemKind::folder)));
    // An id no item has gives no draft either.
    QVERIFY(!ItemDraft::of(project, AddItemKind::folder, Uuid::fresh()));
}

void ShelfItemsTest::editingKeepsWhatTheEditorDoesNotShow()
{
    const Project before = stockedProject();
    Project project = before;

    // Only name and path change; id and icon stay.
    QVERIFY(applyTo(project, draftOf(AddItemKind::folder, QStringLiteral("Web"), QStringLiteral("/srv/web")),
                    idOf(before, AddItemKind::folder)));
    QCOMPARE(project.folders,
             (std::vector{FolderItem{before.folders[0].id, QStringLiteral("Web"), QStringLiteral("/srv/web"),
                                     QStringLiteral("shippingbox.fill")}}));

    QVERIFY(applyTo(project, draftOf(AddItemKind::link, QStringLiteral("API"), QStringLiteral("api.example")),
                    idOf(before, AddItemKind::link)));
    QCOMPARE(project.links,
             (std::vector{LinkItem{before.links[0].id, QStringLiteral("API"), QStringLiteral("https://api.example"),
                                   QStringLiteral("Firefox"), QStringLiteral("globe"), false}}));

    // This draft leaves runOnRestore and managedJob at their defaults, and the record takes those
    // values over the stocked ones.
    ItemDraft command = draftOf(AddItemKind::command, QStringLiteral("Test"), QStringLiteral("make test"));
    QVERIFY(applyTo(project, command, idOf(before, AddItemKind::command)));
    QCOMPARE(project.commands, (std::vector{CommandItem{before.commands[0].id, QStringLiteral("Test"),
                                                        QStringLiteral("make test"), std::nullopt, false, false}}));

    // The same path keeps spot and lastOpened, so only the name would change, and it is the same.
    QVERIFY(applyTo(project, draftOf(AddItemKind::document, QStringLiteral("Brief"), QStringLiteral("/srv/brief.pdf")),
                    idOf(before, AddItemKind::document)));
    DocumentItem document = before.documents[0];
    document.name = QStringLiteral("Brief");
    QCOMPARE(project.documents, std::vector{document});

    // Everything outside the four lists is untouched.
    Project rest = project;
    // Putting the four lists back must give the original project.
    rest.folders = before.folders;
    rest.links = before.links;
    rest.commands = before.commands;
    rest.documents = before.documents;
    QCOMPARE(rest, before);

    // An id that is not there, or is there under another kind, changes nothing.
    const Project edited = project;
    // An unknown id makes applyTo return false.
    QVERIFY(!applyTo(project, draftOf(AddItemKind::folder, QStringLiteral("X"), QStringLiteral("/x")), Uuid::fresh()));
    // The document's id is looked up among folders only, so this also returns false.
    QVERIFY(!applyTo(project, draftOf(AddItemKind::folder, QStringLiteral("X"), QStringLiteral("/x")),
                     idOf(before, AddItemKind::document)));
    // Neither refused edit changed anything.
    QCOMPARE(project, edited);
}

void ShelfItemsTest::documentSpotFollowsItsFile_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("keepsSpot");
    QTest::newRow("same path") << "/srv/brief.pdf" << true;
    // A file URL naming the same path counts as the same file and keeps the spot.
    QTest::newRow("same file as a URL") << "file:///srv/brief.pdf" << true;
    QTest::newRow("another file") << "/srv/other.pdf" << false;
    // A trailing space makes a different path, so the spot is dropped.
    QTest::newRow("trailing space is another path") << "/srv/brief.pdf " << false;
}

void ShelfItemsTest::documentSpotFollowsItsFile()
{
    QFETCH(QString, typed);
    QFETCH(bool, keepsSpot);
    const Project before = stockedProject();
    Project project = before;
    QVERIFY(applyTo(project, draftOf(AddItemKind::document, QStringLiteral("Brief"), typed),
                    idOf(before, AddItemKind::document)));
    const DocumentItem &document = project.documents.front();
    QCOMPARE(document.spot.has_value(), keepsSpot);
    if (keepsSpot)
        QCOMPARE(document.spot, before.documents.front().spot);
    // lastOpened and id are kept whether or not the spot survives.
    QCOMPARE(document.lastOpened, before.documents.front().lastOpened);
    QCOMPARE(document.id, before.documents.front().id);
}

void ShelfItemsTest::takingAChosenLocation_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expectedTitle");
    // An empty title takes the last part of the chosen path.
    QTest::newRow("empty title takes the name") << ""
                                                << "/home/ann/Site"
                                                << "Site";
    // A trailing slash is ignored when finding that last part.
    QTest::newRow("trailing slash") << ""
                                    << "/home/ann/Site/"
                                    << "Site";
    QTest::newRow("file name") << ""
                               << "/home/ann/brief.pdf"
                               << "brief.pdf";
    // The root has no last part, so the whole path becomes the title.
    QTest::newRow("root") << ""
                          << "/"
                          << "/";
    QTest::newRow("typed title stays") << "My site"
                                       << "/home/ann/Site"
                                       << "My site";
    // A single space counts as a typed title here and is kept, though saveability treats it as
    // blank.
    QTest::newRow("a space is a typed title") << " "
                                              << "/home/ann/Site"
                                              << " ";
}

void ShelfItemsTest::takingAChosenLocation()
{
    QFETCH(QString, title);
    QFETCH(QString, chosen);
    QFETCH(QString, expectedTitle);
    ItemDraft draft = draftOf(AddItemKind::folder, title, QStringLiteral("/old"));
    draft.takeLocation(chosen);
    // The chosen location replaces the value exactly, trailing slash included.
    QCOMPARE(draft.value, chosen);
    QCOMPARE(draft.title, expectedTitle);
}

void ShelfItemsTest::addItemThroughTheStore_data()
{
    QTest::addColumn<AddItemKind>("kind");
    QTest::addColumn<QString>("toast");
    QTest::newRow("folder") << AddItemKind::folder << "Folder added";
    // A link is named "Browser Tab" in its toast.
    QTest::newRow("link") << AddItemKind::link << "Browser Tab added";
    QTest::newRow("command") << AddItemKind::command << "Command added";
    QTest::newRow("document") << AddItemKind::document << "Document added";
}

void ShelfItemsTest::addItemThroughTheStore()
{
    QFETCH(AddItemKind, kind);
    QFETCH(QString, toast);

    StoreHarness harness;
    const Project selected = makeProject(QStringLiteral("Selected"));
    const Project other = makeProject(QStringLiteral("Other"));
    // The selected project is second, so the check below shows the item goes to the selection, not
    // to the first project.
    QVERIFY(harness.writeLibrary(PersistedState{{other, selected}, selected.id, {}}));
    auto store = harness.open();

    // addItem adds to the selected project of the store.
    addItem(*store, draftOf(kind, QStringLiteral("Item"), QStringLiteral("/srv/item")));
    QCOMPARE(store->toast(), std::optional(ToastMessage{toast, QStringLiteral("plus.circle.fill")}));

    // flush writes the library, which readLibrary then reads back.
    QVERIFY(store->flush());
    const std::optional<PersistedState> saved = harness.readLibrary();
    QVERIFY(saved);
    QCOMPARE(saved->projects.size(), 2u);
    // The project that is not selected is saved unchanged.
    QCOMPARE(saved->projects[0], other);
    const Project &project = saved->projects[1];
    const size_t count =
        project.folders.size() + project.links.size() + project.commands.size() + project.documents.size();
    // Exactly one item, across all four lists, was added to the selection.
    QCOMPARE(count, 1u);
    QCOMPARE(lastValue(project, kind),
             kind == AddItemKind::link ? QStringLiteral("https:///srv/item") : QStringLiteral("/srv/item"));
}

void ShelfItemsTest::addItemWithoutSelectionOnlyToasts()
{
    StoreHarness harness;
    QVERIFY(harness.writeLibrary(PersistedState{{makeProject(QStringLiteral("Alone"))}, std::nullopt, {}}));
    auto store = harness.open();
    // Cleared on the open store too, so no project is selected when addItem runs.
    store->setSelectedProjectID(std::nullopt);
    const std::vector<Project> before = store->projects();

    addItem(*store, draftOf(AddItemKind::link, QStringLiteral("Docs"), QStringLiteral("docs.example")));
    // The toast is shown even though nothing is added.
    QCOMPARE(store->toast(),
             std::optional(ToastMessage{QStringLiteral("Browser Tab added"), QStringLiteral("plus.circle.fill")}));
    QCOMPARE(store->projects(), before);
}

void ShelfItemsTest::refusedDraftChangesNothing()
{
    StoreHarness harness;
    const Project project = stockedProject();
    QVERIFY(harness.writeLibrary(PersistedState{{project}, project.id, {}}));
    auto store = harness.open();

    const QString nul(QChar(u'\0'));
    // A blank title, a NUL in a command and an over-long document path, each refused on its own
    // ground.
    const ItemDraft drafts[] = {
        draftOf(AddItemKind::folder, QStringLiteral("  "), QStringLiteral("/srv")),
        draftOf(AddItemKind::command, QStringLiteral("Run"), QStringLiteral("make") + nul),
        draftOf(AddItemKind::document, QStringLiteral("Doc"), QString(ItemDraft::maxValueLength + 1, u'a')),
    };
    for (const ItemDraft &draft : drafts) {
        addItem(*store, draft);
        // editItem returns false for a refused draft even though the id exists.
        QVERIFY(!editItem(*store, draft, idOf(project, draft.kind)));
    }
    // No draft reached the project, and no toast was shown.
    QCOMPARE(store->projects(), std::vector{project});
    QVERIFY(!store->toast());
}

void ShelfItemsTest::editItemThroughTheStore()
{
    StoreHarness harness;
    const Project selected = stockedProject();
    // A duplicated project shares its items' ids; only the selected one is edited.
    Project copy = selected;
    // The copy has a new project id but the same item ids.
    copy.id = Uuid::fresh();
    copy.name = QStringLiteral("Atlas Copy");
    QVERIFY(harness.writeLibrary(PersistedState{{copy, selected}, selected.id, {}}));
    auto store = harness.open();

    // runOnRestore is left at its default, so the edit turns the stored true into false.
    ItemDraft draft = draftOf(AddItemKind::command, QStringLiteral("Serve"), QStringLiteral("make serve PORT=9000"));
    draft.workingDirectory = QStringLiteral("/srv/site");
    draft.managedJob = true;
    // The command id exists in both projects; only the selected one must change.
    QVERIFY(editItem(*store, draft, idOf(selected, AddItemKind::command)));
    QCOMPARE(store->toast(),
             std::optional(ToastMessage{QStringLiteral("Command updated"), QStringLiteral("checkmark.circle.fill")}));

    QVERIFY(store->flush());
    const std::optional<PersistedState> saved = harness.readLibrary();
    QVERIFY(saved);
    // The copy, first in the library, is saved unchanged.
    QCOMPARE(saved->projects[0], copy);
    CommandItem expected = selected.commands[0];
    expected.command = QStringLiteral("make serve PORT=9000");
    expected.runOnRestore = false;
    expected.managedJob = true;
    QCOMPARE(saved->projects[1].commands, std::vector{expected});

    // A gone item: no change, no toast.
    store->setToast(std::nullopt);
    const std::vector<Project> before = store->projects();
    // An id no item has: editItem returns false.
    QVERIFY(!editItem(*store, draft, Uuid::fresh()));
    QCOMPARE(store->projects(), before);
    QVERIFY(!store->toast());
}

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(ShelfItemsTest)
#include "tst_shelfitems.moc"
