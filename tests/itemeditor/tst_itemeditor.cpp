// The item editor sheet, driven through its widgets over a store on a real library file.
#include "store/ShelfItems.h"
#include "store/StoreHarness.h"
#include "support/IsolatedHome.h"
#include "ui/collections/AddItemView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Builds the tested project with one folder, one command and one link, each under a fresh id and
// no document, so an added item of any kind lands after at most one existing entry of its kind.
// editsAnItem and editingAVanishedItemClosesWithoutChange edit the front command and link made
// here.
Project shelf()
{
    Project project = makeProject(QStringLiteral("Atlas"));
    project.folders.push_back(
        FolderItem{Uuid::fresh(), QStringLiteral("Site"), QStringLiteral("/srv/site"), QStringLiteral("folder.fill")});
    // The command starts as a terminal command with no working directory and runOnRestore off;
    // editsTheCommandOptions overwrites its managedJob and suspendOnPause before the fixture
    // writes the file.
    project.commands.push_back(CommandItem{Uuid::fresh(), QStringLiteral("Serve"), QStringLiteral("make serve"),
                                           std::nullopt, false, std::nullopt});
    project.links.push_back(LinkItem{Uuid::fresh(), QStringLiteral("Docs"), QStringLiteral("https://docs.example"),
                                     std::nullopt, QStringLiteral("safari.fill"), std::nullopt});
    return project;
}

// Each test and each data row builds its own fixture, so every run gets a fresh home, library file
// and store. Members are built in declaration order and destroyed in reverse, so home outlives the
// harness and the store.
struct Fixture {
    IsolatedHome home;
    StoreHarness harness;
    Project project = shelf();
    // Written ahead of the tested project; saved() fails if it changed, which shows an edit
    // reached only the selected project.
    Project bystander = makeProject(QStringLiteral("Other"));
    std::unique_ptr<AppStore> store;

    // Writes both projects with the tested one selected, then opens a store on that file. Changes
    // to project or bystander must be made before this call, since it is when they reach the file.
    // Returns false if the write fails or the store selected some other project.
    bool open()
    {
        // The order puts the tested project at index 1, which saved() and the projects()[1]
        // comparisons rely on.
        if (!harness.writeLibrary(PersistedState{{bystander, project}, project.id, {}}))
            return false;
        store = harness.open();
        return store->selectedProjectID() == project.id;
    }
    // The selected project as the library file holds it after the store wrote its changes.
    std::optional<Project> saved()
    {
        // Flushing first makes pending store writes reach the file before it is read; a failed
        // flush gives nullopt, so the caller's QVERIFY fails.
        if (!store->flush())
            return std::nullopt;
        const std::optional<PersistedState> state = harness.readLibrary();
        // A missing file, a changed project count or any change to the bystander all give nullopt,
        // so a write that spilled into the other project fails the test.
        if (!state || state->projects.size() != 2 || state->projects[0] != bystander)
            return std::nullopt;
        return state->projects[1];
    }
};

// Position of a kind in allCases(), which the tests use as the index of that kind's button in
// kindButtons(). The arrow-key test relies on that order being folder, link, command, document.
int indexOf(AddItemKind kind)
{
    return int(AddItemKinds::allCases().indexOf(kind));
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name without it; every test
// opens a sheet over a freshly written library and checks both the widgets and what was saved.
class ItemEditorTest : public QObject {
    Q_OBJECT

private slots:
    void addsEachKind_data();
    void addsEachKind();
    void formFollowsTheKind_data();
    void formFollowsTheKind();
    void arrowKeysMoveBetweenKinds();
    void confirmNeedsTextAndShowsRefusals();
    void chooseFillsPathAndEmptyTitle_data();
    void chooseFillsPathAndEmptyTitle();
    void chooseWorkingDirectory();
    void dismissingChangesNothing_data();
    void dismissingChangesNothing();
    void returnAddsOnlyWhenComplete();
    void editsAnItem();
    void editsTheCommandOptions_data();
    void editsTheCommandOptions();
    void editingAVanishedItemClosesWithoutChange_data();
    void editingAVanishedItemClosesWithoutChange();

private:
    // Waits until the window is exposed, so the simulated clicks and keys that follow reach
    // widgets that are really on screen.
    static void showAndWait(AddItemView &view)
    {
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
};

// One row per way of adding an item. The last three flags only act for commands; the other rows
// keep the defaults, with suspendOnPause true because the switch starts on.
void ItemEditorTest::addsEachKind_data()
{
    QTest::addColumn<AddItemKind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<bool>("runOnRestore");
    QTest::addColumn<bool>("managedJob");
    QTest::addColumn<bool>("suspendOnPause");

    // The folder path starts with a tilde and the link has no scheme, so the saved values can be
    // checked for expansion against the isolated home and for an added https prefix.
    QTest::newRow("folder") << AddItemKind::folder << "Assets"
                            << "~/Assets"
                            << "" << false << false << true;
    QTest::newRow("link") << AddItemKind::link << "Board"
                          << "board.example/x"
                          << "" << false << false << true;
    // The padded title " Build " is compared with the saved title as typed, so this row shows the
    // store keeps the spaces.
    QTest::newRow("command in the background, starts on resume") << AddItemKind::command << " Build "
                                                                 << "make all"
                                                                 << "/srv/site" << true << true << true;
    // Turns suspend off: after the background click shows the switch, which starts on, one click
    // turns it off.
    QTest::newRow("command in the background, not suspended") << AddItemKind::command << "Serve"
                                                              << "make serve"
                                                              << "" << false << true << false;
    QTest::newRow("command, defaults") << AddItemKind::command << "Lint"
                                       << "make lint"
                                       << "" << false << false << true;
    QTest::newRow("document") << AddItemKind::document << "Brief"
                              << "/srv/brief.pdf"
                              << "" << false << false << true;
}

void ItemEditorTest::addsEachKind()
{
    QFETCH(AddItemKind, kind);
    QFETCH(QString, title);
    QFETCH(QString, value);
    QFETCH(QString, workingDirectory);
    QFETCH(bool, runOnRestore);
    QFETCH(bool, managedJob);
    QFETCH(bool, suspendOnPause);

    Fixture fixture;
    QVERIFY(fixture.open());
    // Opened on another kind, so the picker does the switching.
    const AddItemKind initial = kind == AddItemKind::folder ? AddItemKind::document : AddItemKind::folder;
    AddItemView view(fixture.store.get(), initial);
    showAndWait(view);
    QTest::mouseClick(view.kindButtons().at(indexOf(kind)), Qt::LeftButton);
    QCOMPARE(view.kind(), kind);
    // The confirm button names the chosen kind, for example "Add " followed by the command kind's
    // title.
    QCOMPARE(view.confirmButton()->text(), QStringLiteral("Add ") + AddItemKinds::title(kind));

    QTest::keyClicks(view.titleField(), title);
    QTest::keyClicks(view.valueField(), value);
    // Command options are touched only for commands; the other rows carry an empty working
    // directory and default flags, so their draft matches an untouched form.
    if (kind == AddItemKind::command) {
        QTest::keyClicks(view.workingDirectoryField(), workingDirectory);
        if (runOnRestore)
            QTest::mouseClick(view.runOnRestoreSwitch(), Qt::LeftButton);
        // The background click must come before the suspend click, because the suspend switch
        // stays hidden while the terminal choice is checked.
        if (managedJob)
            QTest::mouseClick(view.backgroundChoice(), Qt::LeftButton);
        if (!suspendOnPause)
            QTest::mouseClick(view.suspendOnPauseSwitch(), Qt::LeftButton);
    }
    QVERIFY(view.confirmButton()->isEnabled());
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
    QCOMPARE(view.result(), int(QDialog::Accepted));
    QVERIFY(!view.isVisible());
    // The toast pairs the kind's title plus " added" with the plus icon; editing uses a different
    // text and icon.
    QCOMPARE(fixture.store->toast(), std::optional(ToastMessage{AddItemKinds::title(kind) + QStringLiteral(" added"),
                                                                QStringLiteral("plus.circle.fill")}));

    const std::optional<Project> saved = fixture.saved();
    QVERIFY(saved);
    // The expected project is the original with the same draft applied through addTo, so the test
    // and the store share one rule for turning a draft into an item.
    Project expected = fixture.project;
    const ItemDraft draft{.kind = kind,
                          .title = title,
                          .value = value,
                          .workingDirectory = workingDirectory,
                          .runOnRestore = runOnRestore,
                          .managedJob = managedJob,
                          .suspendOnPause = suspendOnPause};
    addTo(expected, draft, 0);
    // Ids and the adding time are the store's own; take them from what was saved.
    switch (kind) {
    case AddItemKind::folder:
        QCOMPARE(saved->folders.size(), expected.folders.size());
        expected.folders.back().id = saved->folders.back().id;
        // Besides the id, the path is checked on its own: "~/Assets" is saved as the isolated
        // home's path plus "/Assets".
        QCOMPARE(saved->folders.back().path, fixture.home.path() + QStringLiteral("/Assets"));
        break;
    case AddItemKind::link:
        QCOMPARE(saved->links.size(), expected.links.size());
        expected.links.back().id = saved->links.back().id;
        QCOMPARE(saved->links.back().url, QStringLiteral("https://board.example/x"));
        break;
    case AddItemKind::command:
        QCOMPARE(saved->commands.size(), expected.commands.size());
        expected.commands.back().id = saved->commands.back().id;
        QCOMPARE(saved->commands.back().title, title);
        // managedJob is saved as a set optional whichever choice was made, while the suspend flag
        // below is saved only when it is off.
        QCOMPARE(saved->commands.back().managedJob, std::optional(managedJob));
        QCOMPARE(saved->commands.back().runOnRestore, runOnRestore);
        // Written only when it is not what a command does without it.
        QCOMPARE(saved->commands.back().suspendOnPause,
                 suspendOnPause ? std::optional<bool>() : std::optional<bool>(false));
        break;
    case AddItemKind::document:
        QCOMPARE(saved->documents.size(), expected.documents.size());
        expected.documents.back().id = saved->documents.back().id;
        // The document's last-opened time is set by the store when adding; it is copied into the
        // expected item and only checked to be within 60 units of Time::now().
        expected.documents.back().lastOpened = saved->documents.back().lastOpened;
        QVERIFY(qAbs(saved->documents.back().lastOpened - Time::now()) < 60);
        break;
    }
    // The full comparison also covers the items that were already there, so any side change to
    // them fails.
    QCOMPARE(*saved, expected);
}

// Per kind: the two field captions, whether the choose button shows (folder and document only) and
// whether the command options show (command only).
void ItemEditorTest::formFollowsTheKind_data()
{
    QTest::addColumn<AddItemKind>("kind");
    QTest::addColumn<QString>("titleCaption");
    QTest::addColumn<QString>("valueCaption");
    QTest::addColumn<bool>("choose");
    QTest::addColumn<bool>("commandOptions");
    QTest::newRow("folder") << AddItemKind::folder << "Display name"
                            << "Path" << true << false;
    QTest::newRow("link") << AddItemKind::link << "Display name"
                          << "URL" << false << false;
    QTest::newRow("command") << AddItemKind::command << "Command name"
                             << "Command" << false << true;
    QTest::newRow("document") << AddItemKind::document << "Display name"
                              << "Path" << true << false;
}

void ItemEditorTest::formFollowsTheKind()
{
    QFETCH(AddItemKind, kind);
    QFETCH(QString, titleCaption);
    QFETCH(QString, valueCaption);
    QFETCH(bool, choose);
    QFETCH(bool, commandOptions);

    Fixture fixture;
    QVERIFY(fixture.open());
    AddItemView view(fixture.store.get(), kind);
    showAndWait(view);
    QCOMPARE(view.heading()->text(), QStringLiteral("Add to Project"));
    QCOMPARE(view.subheading()->text(), QStringLiteral("Make this part of the workspace you can resume."));
    QCOMPARE(view.closeButton()->accessibleName(), QStringLiteral("Close"));
    QCOMPARE(view.cancelButton()->text(), QStringLiteral("Cancel"));
    // Exactly the opened kind's button is checked, and all are enabled; in edit mode they are all
    // disabled instead.
    for (int index = 0; index < view.kindButtons().size(); ++index) {
        QCOMPARE(view.kindButtons()[index]->isChecked(), index == indexOf(kind));
        QVERIFY(view.kindButtons()[index]->isEnabled());
    }
    QCOMPARE(view.titleCaption()->text(), titleCaption);
    QCOMPARE(view.valueCaption()->text(), valueCaption);
    QCOMPARE(view.chooseButton()->isVisible(), choose);
    QCOMPARE(view.workingDirectoryField()->isVisible(), commandOptions);
    QCOMPARE(view.runOnRestoreSwitch()->isVisible(), commandOptions);
    QCOMPARE(view.terminalChoice()->isVisible(), commandOptions);
    QCOMPARE(view.backgroundChoice()->isVisible(), commandOptions);
    // Hidden for every kind on opening, commands included, because a new command starts on the
    // terminal choice.
    QVERIFY(!view.suspendOnPauseSwitch()->isVisible());
    QVERIFY(view.titleField()->text().isEmpty() && view.valueField()->text().isEmpty());
    // An empty form keeps confirm disabled.
    QVERIFY(!view.confirmButton()->isEnabled());

    if (commandOptions) {
        QCOMPARE(view.terminalChoice()->text(), QStringLiteral("Terminal window"));
        QCOMPARE(view.backgroundChoice()->text(), QStringLiteral("In the background (Corvane manages it)"));
        QCOMPARE(view.runOnRestoreSwitch()->accessibleName(), QStringLiteral("Start on resume"));
        QCOMPARE(view.suspendOnPauseSwitch()->accessibleName(), QStringLiteral("Suspend with True Pause"));
        QVERIFY(view.terminalChoice()->isChecked());
        // The suspend switch and the note belong to the background choice; the keyboard reaches it.
        QVERIFY(!view.noteLabel()->isVisible());
        // Focus is given with a tab reason so the Right arrow acts as keyboard navigation among
        // the radio buttons and moves the check to the background choice.
        view.terminalChoice()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view.terminalChoice(), Qt::Key_Right);
        QVERIFY(view.backgroundChoice()->isChecked());
        QVERIFY(view.noteLabel()->isVisible());
        QVERIFY(view.suspendOnPauseSwitch()->isVisible());
        // The suspend switch is on by default once it appears.
        QVERIFY(view.suspendOnPauseSwitch()->isChecked());
        QVERIFY(view.runOnRestoreSwitch()->isVisible());
        QCOMPARE(view.noteLabel()->text(), QStringLiteral("For foreground server commands. Output goes to a local "
                                                          "log. Corvane stops these jobs when it quits."));
        // Going back to the terminal hides the note and the suspend switch again, but the
        // start-on-resume switch applies to both modes and stays.
        QTest::mouseClick(view.terminalChoice(), Qt::LeftButton);
        QVERIFY(!view.noteLabel()->isVisible());
        QVERIFY(!view.suspendOnPauseSwitch()->isVisible());
        QVERIFY(view.runOnRestoreSwitch()->isVisible());
    }

    // What was typed survives a change of kind.
    QTest::keyClicks(view.titleField(), QStringLiteral("Kept"));
    QTest::keyClicks(view.valueField(), QStringLiteral("kept/value"));
    // A command row switches to link, any other to command, so the kind always changes to one that
    // needs no choose button result.
    const AddItemKind other = kind == AddItemKind::command ? AddItemKind::link : AddItemKind::command;
    QTest::mouseClick(view.kindButtons().at(indexOf(other)), Qt::LeftButton);
    QCOMPARE(view.kind(), other);
    QCOMPARE(view.titleField()->text(), QStringLiteral("Kept"));
    QCOMPARE(view.valueField()->text(), QStringLiteral("kept/value"));
    QCOMPARE(view.confirmButton()->text(), QStringLiteral("Add ") + AddItemKinds::title(other));
    // Both kept fields are non-empty, so confirm is enabled for the new kind without retyping.
    QVERIFY(view.confirmButton()->isEnabled());
}

// The arrows step through the kinds in allCases() order without wrapping: Left on the first button
// and Right on the last leave the kind unchanged, and Up steps back one.
void ItemEditorTest::arrowKeysMoveBetweenKinds()
{
    Fixture fixture;
    QVERIFY(fixture.open());
    AddItemView view(fixture.store.get(), AddItemKind::folder);
    showAndWait(view);
    QAbstractButton *first = view.kindButtons().first();
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Left);
    QCOMPARE(view.kind(), AddItemKind::folder);
    QTest::keyClick(first, Qt::Key_Right);
    QCOMPARE(view.kind(), AddItemKind::link);
    QVERIFY(view.kindButtons()[1]->isChecked() && !first->isChecked());
    // Each key goes to the button that became checked and focused at the step before, walking from
    // link to command to document.
    QTest::keyClick(view.kindButtons()[1], Qt::Key_Right);
    QTest::keyClick(view.kindButtons()[2], Qt::Key_Right);
    QCOMPARE(view.kind(), AddItemKind::document);
    QTest::keyClick(view.kindButtons()[3], Qt::Key_Right);
    QCOMPARE(view.kind(), AddItemKind::document);
    QTest::keyClick(view.kindButtons()[3], Qt::Key_Up);
    QCOMPARE(view.kind(), AddItemKind::command);
    QCOMPARE(view.confirmButton()->text(), QStringLiteral("Add Command"));
}

// Blank, invalid and oversized input each keep confirm disabled; only invalid and oversized input
// show a message.
void ItemEditorTest::confirmNeedsTextAndShowsRefusals()
{
    Fixture fixture;
    QVERIFY(fixture.open());
    AddItemView view(fixture.store.get(), AddItemKind::command);
    showAndWait(view);

    // Spaces and a tab count as blank, so the title is empty for the check even though the field
    // holds text.
    QTest::keyClicks(view.titleField(), QStringLiteral(" \t "));
    QTest::keyClicks(view.valueField(), QStringLiteral("make"));
    QVERIFY(!view.confirmButton()->isEnabled());
    // Blank is not worth a message: the off button says enough.
    QVERIFY(!view.problemLabel()->isVisible());

    // Appending "x" makes the title non-blank, so a title with surrounding whitespace is accepted.
    QTest::keyClicks(view.titleField(), QStringLiteral("x"));
    QVERIFY(view.confirmButton()->isEnabled());

    // setText is used because a NUL character can't be typed with key clicks.
    view.workingDirectoryField()->setText(QStringLiteral("/srv") + QChar(u'\0'));
    QVERIFY(!view.confirmButton()->isEnabled());
    QVERIFY(view.problemLabel()->isVisible());
    QCOMPARE(view.problemLabel()->text(), QStringLiteral("A working directory can’t contain a NUL character."));

    // The working directory is not part of a folder.
    QTest::mouseClick(view.kindButtons().at(indexOf(AddItemKind::folder)), Qt::LeftButton);
    QVERIFY(view.confirmButton()->isEnabled());
    QVERIFY(!view.problemLabel()->isVisible());

    // The same NUL check on the value field uses the wording for a path, since folder is now the
    // kind.
    view.valueField()->setText(QStringLiteral("/srv") + QChar(u'\0'));
    QCOMPARE(view.problemLabel()->text(), QStringLiteral("A path can’t contain a NUL character."));
    QVERIFY(view.problemLabel()->isVisible() && !view.confirmButton()->isEnabled());

    // A paste longer than any field allows is refused, not cut down to something else.
    view.valueField()->setText(QString(ItemDraft::maxValueLength + 500, u'a'));
    // The text is refused with a message rather than cut down; the next step shows that exactly
    // maxValueLength characters is still accepted.
    QCOMPARE(view.problemLabel()->text(), QStringLiteral("The path is too long (more than 32,768 characters)."));
    QVERIFY(!view.confirmButton()->isEnabled());
    view.valueField()->setText(QString(ItemDraft::maxValueLength, u'a'));
    QVERIFY(view.confirmButton()->isEnabled());
    // The value is now at its maximum and valid, so the title length is the only refusal here.
    view.titleField()->setText(QString(ItemDraft::maxTitleLength + 500, u'a'));
    QCOMPARE(view.problemLabel()->text(), QStringLiteral("The name is too long (more than 1,024 characters)."));
    QVERIFY(!view.confirmButton()->isEnabled());

    // Nothing can reach the store while refused.
    QTest::keyClick(view.titleField(), Qt::Key_Return);
    // Return on a refused form neither closes the sheet nor changes the store's in-memory project.
    QVERIFY(view.isVisible());
    QCOMPARE(fixture.store->projects()[1], fixture.project);
}

// The chooser fills the value, and fills the title from the chosen path's last part only when the
// title is empty; a cancelled chooser leaves both fields as typed.
void ItemEditorTest::chooseFillsPathAndEmptyTitle_data()
{
    QTest::addColumn<AddItemKind>("kind");
    QTest::addColumn<QString>("typedTitle");
    QTest::addColumn<std::optional<QString>>("chosen");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("value");
    QTest::newRow("folder, empty title") << AddItemKind::folder << "" << std::optional<QString>("/srv/www/Site")
                                         << "Site"
                                         << "/srv/www/Site";
    QTest::newRow("folder, typed title") << AddItemKind::folder << "Mine" << std::optional<QString>("/srv/www/Site")
                                         << "Mine"
                                         << "/srv/www/Site";
    QTest::newRow("document, empty title")
        << AddItemKind::document << "" << std::optional<QString>("/d/notes.txt") << "notes.txt"
        << "/d/notes.txt";
    // The chooser returns nothing, so the typed "/typed" value and the empty title stay.
    QTest::newRow("cancelled") << AddItemKind::document << "" << std::optional<QString>() << ""
                               << "/typed";
}

void ItemEditorTest::chooseFillsPathAndEmptyTitle()
{
    QFETCH(AddItemKind, kind);
    QFETCH(QString, typedTitle);
    QFETCH(std::optional<QString>, chosen);
    QFETCH(QString, title);
    QFETCH(QString, value);

    Fixture fixture;
    QVERIFY(fixture.open());
    AddItemView view(fixture.store.get(), kind);
    QList<AddItemKind> asked;
    // Records each kind asked for and returns the row's path only when called with the sheet as
    // parent, so a call with any other parent leaves the fields unchanged and the row fails.
    view.setChooser([&](AddItemKind wanted, QWidget *parent) {
        asked.append(wanted);
        return parent == &view ? chosen : std::nullopt;
    });
    showAndWait(view);
    QTest::keyClicks(view.titleField(), typedTitle);
    QTest::keyClicks(view.valueField(), QStringLiteral("/typed"));
    QTest::mouseClick(view.chooseButton(), Qt::LeftButton);
    // One call, with the sheet's own kind.
    QCOMPARE(asked, QList<AddItemKind>{kind});
    QCOMPARE(view.titleField()->text(), title);
    QCOMPARE(view.valueField()->text(), value);
    // Choosing only fills the form; nothing is saved yet.
    QVERIFY(view.isVisible());
    QCOMPARE(fixture.store->projects()[1], fixture.project);
}

// The working directory's choose button always asks for a folder, whatever the sheet's kind, and
// fills only that field.
void ItemEditorTest::chooseWorkingDirectory()
{
    Fixture fixture;
    QVERIFY(fixture.open());
    AddItemView view(fixture.store.get(), AddItemKind::command);
    QList<AddItemKind> asked;
    view.setChooser([&](AddItemKind wanted, QWidget *) {
        asked.append(wanted);
        return std::optional<QString>(QStringLiteral("/srv/site"));
    });
    showAndWait(view);
    QTest::mouseClick(view.workingDirectoryChooseButton(), Qt::LeftButton);
    QCOMPARE(asked, QList<AddItemKind>{AddItemKind::folder});
    QCOMPARE(view.workingDirectoryField()->text(), QStringLiteral("/srv/site"));
    QVERIFY(view.titleField()->text().isEmpty() && view.valueField()->text().isEmpty());
}

// The three ways of dismissing: Escape in a field, the Cancel button and the close button.
void ItemEditorTest::dismissingChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("close button") << "close";
}

// Each way rejects the dialog, shows no toast and leaves the saved project as it was, even though
// the form was complete.
void ItemEditorTest::dismissingChangesNothing()
{
    QFETCH(QString, how);
    Fixture fixture;
    QVERIFY(fixture.open());
    AddItemView view(fixture.store.get(), AddItemKind::link);
    showAndWait(view);
    QTest::keyClicks(view.titleField(), QStringLiteral("Docs"));
    QTest::keyClicks(view.valueField(), QStringLiteral("docs.example"));
    QVERIFY(view.confirmButton()->isEnabled());
    if (how == QLatin1String("escape"))
        QTest::keyClick(view.valueField(), Qt::Key_Escape);
    else if (how == QLatin1String("cancel"))
        QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    else
        QTest::mouseClick(view.closeButton(), Qt::LeftButton);
    QVERIFY(!view.isVisible());
    QCOMPARE(view.result(), int(QDialog::Rejected));
    QVERIFY(!fixture.store->toast());
    const std::optional<Project> saved = fixture.saved();
    QVERIFY(saved);
    QCOMPARE(*saved, fixture.project);
}

// Return confirms only when the form is complete: with only a title a folder is refused, and once
// a path is typed Return adds it.
void ItemEditorTest::returnAddsOnlyWhenComplete()
{
    Fixture fixture;
    QVERIFY(fixture.open());
    AddItemView view(fixture.store.get(), AddItemKind::folder);
    int chooserCalls = 0;
    view.setChooser([&](AddItemKind, QWidget *) {
        ++chooserCalls;
        return std::optional<QString>();
    });
    showAndWait(view);
    QTest::keyClicks(view.titleField(), QStringLiteral("Site"));
    QTest::keyClick(view.titleField(), Qt::Key_Return);
    QVERIFY(view.isVisible());

    QTest::keyClicks(view.valueField(), QStringLiteral("/srv/new"));
    // Return means the add button wherever the focus is, even on a button of the form.
    view.chooseButton()->setFocus();
    // Return on the choose button adds the folder instead of pressing that button, which is why
    // the chooser is never called.
    QTest::keyClick(view.chooseButton(), Qt::Key_Return);
    QCOMPARE(chooserCalls, 0);
    QVERIFY(!view.isVisible());
    QCOMPARE(view.result(), int(QDialog::Accepted));
    const std::optional<Project> saved = fixture.saved();
    QVERIFY(saved);
    // The one folder from shelf() plus the new one.
    QCOMPARE(saved->folders.size(), 2u);
    QCOMPARE(saved->folders.back().name, QStringLiteral("Site"));
    QCOMPARE(saved->folders.back().path, QStringLiteral("/srv/new"));
}

// Editing loads the command's values, locks the kind and saves the changed command in place under
// its own id.
void ItemEditorTest::editsAnItem()
{
    Fixture fixture;
    QVERIFY(fixture.open());
    const CommandItem original = fixture.project.commands.front();
    AddItemView view(fixture.store.get(), AddItemKind::command, original.id);
    showAndWait(view);

    QCOMPARE(view.heading()->text(), QStringLiteral("Edit Command"));
    QCOMPARE(view.subheading()->text(), QStringLiteral("Changes are saved to this project."));
    QCOMPARE(view.confirmButton()->text(), QStringLiteral("Save Changes"));
    QCOMPARE(view.titleField()->text(), QStringLiteral("Serve"));
    QCOMPARE(view.valueField()->text(), QStringLiteral("make serve"));
    QVERIFY(view.workingDirectoryField()->text().isEmpty());
    QVERIFY(!view.runOnRestoreSwitch()->isChecked() && view.terminalChoice()->isChecked());
    QVERIFY(!view.suspendOnPauseSwitch()->isVisible());
    // In edit mode every kind button is disabled, so the click below leaves the kind as command.
    for (QAbstractButton *button : view.kindButtons())
        QVERIFY(!button->isEnabled());
    QTest::mouseClick(view.kindButtons().first(), Qt::LeftButton);
    QCOMPARE(view.kind(), AddItemKind::command);

    // Selecting all first makes the typed text replace the old command instead of adding to it.
    view.valueField()->selectAll();
    QTest::keyClicks(view.valueField(), QStringLiteral("make serve PORT=9000"));
    QTest::mouseClick(view.runOnRestoreSwitch(), Qt::LeftButton);
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
    QVERIFY(!view.isVisible());
    QCOMPARE(fixture.store->toast(),
             std::optional(ToastMessage{QStringLiteral("Command updated"), QStringLiteral("checkmark.circle.fill")}));

    const std::optional<Project> saved = fixture.saved();
    QVERIFY(saved);
    Project expected = fixture.project;
    // Title and id are kept; the value and runOnRestore change, and the last field, unset in
    // shelf(), is saved as false after the edit.
    expected.commands.front() = CommandItem{
        original.id, QStringLiteral("Serve"), QStringLiteral("make serve PORT=9000"), std::nullopt, true, false};
    QCOMPARE(*saved, expected);
}

// suspends and savedSuspends encode the optional flag as -1 unset, 0 false and 1 true; click names
// the one widget clicked, or none.
void ItemEditorTest::editsTheCommandOptions_data()
{
    QTest::addColumn<bool>("managed");
    QTest::addColumn<int>("suspends"); // -1: not set
    QTest::addColumn<QString>("click");
    QTest::addColumn<bool>("savedManaged");
    QTest::addColumn<int>("savedSuspends");
    QTest::newRow("background, suspend turned off") << true << -1 << "suspend" << true << 0;
    // Turning the switch back on saves the flag unset, not as true.
    QTest::newRow("background, suspend turned on") << true << 0 << "suspend" << true << -1;
    // Left untouched, an explicit true is saved as it was rather than reset to unset.
    QTest::newRow("background kept as it was") << true << 1 << "" << true << 1;
    // The hidden switch changes nothing: the command keeps what it had.
    QTest::newRow("background to terminal") << true << 0 << "terminal" << false << 0;
    // The switch shows as on because unset counts as on, so the flag stays unset when the command
    // moves to the background.
    QTest::newRow("terminal to background") << false << -1 << "background" << true << -1;
}

void ItemEditorTest::editsTheCommandOptions()
{
    QFETCH(bool, managed);
    QFETCH(int, suspends);
    QFETCH(QString, click);
    QFETCH(bool, savedManaged);
    QFETCH(int, savedSuspends);
    // Turns the row encoding into the optional bool the command holds, for example -1 to unset and
    // 1 to true.
    const auto flag = [](int value) { return value < 0 ? std::optional<bool>() : std::optional<bool>(value == 1); };
    Fixture fixture;
    // Changed before open() so the options are in the library file the store reads.
    CommandItem &command = fixture.project.commands.front();
    command.managedJob = managed;
    command.suspendOnPause = flag(suspends);
    QVERIFY(fixture.open());
    AddItemView view(fixture.store.get(), AddItemKind::command, command.id);
    showAndWait(view);
    QCOMPARE(view.backgroundChoice()->isChecked(), managed);
    QCOMPARE(view.terminalChoice()->isChecked(), !managed);
    QCOMPARE(view.suspendOnPauseSwitch()->isVisible(), managed);
    // The switch reads as checked unless the flag is explicitly false, whether or not it is
    // visible.
    QCOMPARE(view.suspendOnPauseSwitch()->isChecked(), suspends != 0);

    if (click == QLatin1String("suspend"))
        QTest::mouseClick(view.suspendOnPauseSwitch(), Qt::LeftButton);
    else if (click == QLatin1String("terminal"))
        QTest::mouseClick(view.terminalChoice(), Qt::LeftButton);
    else if (click == QLatin1String("background"))
        QTest::mouseClick(view.backgroundChoice(), Qt::LeftButton);
    // Visibility now follows the mode chosen by the click rather than the saved one.
    QCOMPARE(view.suspendOnPauseSwitch()->isVisible(), savedManaged);
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);

    const std::optional<Project> saved = fixture.saved();
    QVERIFY(saved);
    QCOMPARE(saved->commands.front().managedJob, std::optional(savedManaged));
    QCOMPARE(saved->commands.front().suspendOnPause, flag(savedSuspends));
}

// When the edited link is gone from the selected project, or the selection moved elsewhere,
// confirming closes the sheet without saving anything.
void ItemEditorTest::editingAVanishedItemClosesWithoutChange_data()
{
    QTest::addColumn<bool>("removed"); // else the selection moved to a copy sharing the item's id
    QTest::newRow("item removed") << true;
    QTest::newRow("selection moved to a copy") << false;
}

// Both cases confirm a changed title and then check that no toast appeared and that neither
// project changed.
void ItemEditorTest::editingAVanishedItemClosesWithoutChange()
{
    QFETCH(bool, removed);
    Fixture fixture;
    // A duplicate keeps its items' ids, so the id alone would find the link in the copy too.
    fixture.bystander = fixture.project;
    // A fresh id and name make the copy a separate project while its link keeps the shared id.
    fixture.bystander.id = Uuid::fresh();
    fixture.bystander.name = QStringLiteral("Atlas Copy");
    QVERIFY(fixture.open());
    const LinkItem link = fixture.project.links.front();
    AddItemView view(fixture.store.get(), AddItemKind::link, link.id);
    showAndWait(view);
    QCOMPARE(view.heading()->text(), QStringLiteral("Edit Browser Tab"));
    QCOMPARE(view.titleField()->text(), link.title);
    QCOMPARE(view.valueField()->text(), link.url);

    Project expected = fixture.project;
    if (removed) {
        // The removal happens after the sheet loaded the link, so the form still shows it when the
        // change is confirmed.
        fixture.store->updateProject(fixture.project.id, [](Project &project) { project.links.clear(); });
        expected.links.clear();
    } else {
        // With the copy selected, saved() still reads the copy as the first project and checks it
        // unchanged, so the edit must not reach the copy either.
        fixture.store->setSelectedProjectID(fixture.bystander.id);
    }
    // Appending " v2" gives a complete, changed form, so the only thing stopping a save is the
    // missing item.
    QTest::keyClicks(view.titleField(), QStringLiteral(" v2"));
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
    QVERIFY(!view.isVisible());
    QVERIFY(!fixture.store->toast());
    const std::optional<Project> saved = fixture.saved();
    QVERIFY(saved);
    QCOMPARE(*saved, expected);
}

// Generates main, which runs every private slot of the class in order, once per data row for those
// with a _data slot.
QTEST_MAIN(ItemEditorTest)
#include "tst_itemeditor.moc"
