// The settings window, the project identity sheet and the tray companion, driven through their real
// widgets over a store on a library file in a temporary folder.
#include "library/LibraryFile.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "support/FakePasteboard.h"
#include "support/FakeUpdateFramework.h"
#include "support/IsolatedHome.h"
#include "ui/settings/ProjectEditorSheet.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/tray/CompanionProjectRow.h"
#include "ui/tray/TrayCompanion.h"
#include "ui/widgets/SymbolTile.h"
#include "ui/widgets/ToggleSwitch.h"
#include "updates/UpdateService.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// A library file in a fresh folder and a store opened on it.
struct Library {
    // Declared first, so it is built before the temporary folder and destroyed after it. Each test
    // declares its Library before its store, so the store is destroyed while the folder and file
    // still exist.
    IsolatedHome home;
    // Removed with everything in it when the Library goes out of scope, which ends the test's
    // library file as well.
    QTemporaryDir dir;
    // Handed to every store this Library opens by address, so it must outlive the store. Tests
    // seed it with put() before pressing a capture button.
    FakePasteboard pasteboard;

    // The file sits one folder below the temporary root, so open() must create that folder before
    // writing. Every call on one Library returns the same path, which saved() reads back.
    QString url() const { return dir.path() + QStringLiteral("/Corvane/shelf.json"); }

    // Writes the encoded state first and only then builds the store, so the store loads exactly
    // that state. Returns null when the file cannot be written, which each test turns into a
    // failed QVERIFY.
    std::unique_ptr<AppStore> open(const PersistedState &state)
    {
        // Creates the intermediate folder. Without it the open below would fail on a fresh
        // temporary root.
        QDir().mkpath(QFileInfo(url()).absolutePath());
        QFile file(url());
        // Truncate makes a second open() on the same Library replace the file instead of appending
        // to it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return nullptr;
        file.write(LibraryFile::encode(state));
        file.close();
        // Only the pasteboard service is set in the designated initializer. Every other service
        // keeps its default.
        return std::make_unique<AppStore>(url(), AppStore::Services{.pasteboard = &pasteboard});
    }

    // What is on disk after the store wrote its pending changes.
    std::optional<PersistedState> saved(AppStore &store) const
    {
        // Forces pending changes onto disk first, so the read below sees what the store holds. A
        // failed flush yields nullopt instead of a stale file.
        if (!store.flush())
            return std::nullopt;
        QFile file(url());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Decodes with the same LibraryFile format that open() encoded with, so tests compare like
        // with like.
        return LibraryFile::decode(file.readAll());
    }
};

// Builds a project with a fixed symbol. The id comes from Project's own default, and tests rely on
// each made project having a distinct one. Tests pass falling lastOpened values so the list order
// follows the order the projects were made in.
Project project(const QString &name, Timestamp lastOpened = 1000, const QString &subtitle = {})
{
    Project made;
    made.name = name;
    made.subtitle = subtitle;
    made.symbol = QStringLiteral("folder.fill");
    made.lastOpened = lastOpened;
    return made;
}

// Linear search over the store's current projects. The result is a copy, so tests call it again
// after every change instead of keeping an earlier result.
std::optional<Project> find(const AppStore &store, const QUuid &id)
{
    for (const Project &candidate : store.projects()) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

// Builds the colour the symbol tile is expected to show from the accent's RGB components.
QColor colorOf(AccentColor accent)
{
    const AccentColors::Rgb rgb = AccentColors::color(accent);
    // The components are cast to float to match fromRgbF's parameter type, so the QCOMPARE against
    // the tile's colour compares equal values.
    return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue));
}

// Maps the data-table field names to the window's switch accessors. The name showMenuBar maps to
// the showInTray switch. An unknown name returns null, which fails the caller's QVERIFY.
ToggleSwitch *switchFor(const SettingsWindow &window, const QString &field)
{
    if (field == QLatin1String("showMenuBar"))
        return window.showInTraySwitch();
    if (field == QLatin1String("clipboardCaptureOptIn"))
        return window.clipboardCaptureSwitch();
    if (field == QLatin1String("confirmBeforeRunningCommands"))
        return window.confirmCommandsSwitch();
    if (field == QLatin1String("restoreFolders"))
        return window.restoreFoldersSwitch();
    if (field == QLatin1String("restoreLinks"))
        return window.restoreLinksSwitch();
    if (field == QLatin1String("restoreDocuments"))
        return window.restoreDocumentsSwitch();
    return nullptr;
}

// Sets the one named field explicitly.
void assign(AppSettings &settings, const QString &field, bool value)
{
    // Uses the same names as switchFor, so one data row drives both the widget lookup and the
    // expected settings. An unknown name leaves the settings untouched.
    if (field == QLatin1String("showMenuBar"))
        settings.showInTray = value;
    else if (field == QLatin1String("clipboardCaptureOptIn"))
        settings.clipboardCaptureOptIn = value;
    else if (field == QLatin1String("confirmBeforeRunningCommands"))
        settings.confirmBeforeRunningCommands = value;
    else if (field == QLatin1String("restoreFolders"))
        settings.restoreFolders = value;
    else if (field == QLatin1String("restoreLinks"))
        settings.restoreLinks = value;
    else if (field == QLatin1String("restoreDocuments"))
        settings.restoreDocuments = value;
}

// Reads the name label of each listed row in panel order, so a comparison checks both which
// projects are listed and their order.
QStringList rowNames(const TrayCompanion &companion)
{
    QStringList names;
    for (CompanionProjectRow *row : companion.projectRows())
        names.append(row->nameLabel()->text());
    return names;
}

// Returns null when the project is not listed. Tests call it again after each store change instead
// of reusing an earlier row pointer.
CompanionProjectRow *rowFor(const TrayCompanion &companion, const QUuid &id)
{
    for (CompanionProjectRow *row : companion.projectRows()) {
        if (row->projectID() == id)
            return row;
    }
    return nullptr;
}

// Sets the session's active flag through the store. After this the companion tests expect that
// project's button to offer True Pause and activeID() to name it.
void markActive(AppStore &store, const QUuid &id)
{
    store.editSession(id, [](Continuity &continuity) { continuity.active = true; });
}

} // namespace

// Each slot is a Qt Test case. A slot ending in _data fills the table that QFETCH reads in the
// slot with the same name minus that suffix, and the test runs once per row.
class TestSettingsAndMenu : public QObject {
    Q_OBJECT
private slots:
    void switchWritesItsSettingAtOnce_data();
    void switchWritesItsSettingAtOnce();
    void settingsAreReadOnlyWhileLibraryUnavailable();
    void updatesSection_data();
    void updatesSection();
    void aboutShowsFactsWhenShown();
    void aboutCopiesTheLines();

    void editorWritesTextAsTyped_data();
    void editorWritesTextAsTyped();
    void editorAccentWritesAtOnce_data();
    void editorAccentWritesAtOnce();
    void editorSymbolWritesAtOnce_data();
    void editorSymbolWritesAtOnce();
    void editorFollowsTheSelection();
    void editorClosesKeepingEdits_data();
    void editorClosesKeepingEdits();

    void companionListsAtMostSixProjects_data();
    void companionListsAtMostSixProjects();
    void companionRowShowsProjectLive();
    void companionRowClickSelects();
    void companionRoundButton_data();
    void companionRoundButton();
    void companionCapturesClipboard_data();
    void companionCapturesClipboard();
    void companionFooterAndHeading();
};

// ---------------------------------------------------------------------------------------- settings

void TestSettingsAndMenu::switchWritesItsSettingAtOnce_data()
{
    // field picks both the switch and the settings member. tab is the page the window opens on, so
    // the switch can be visible. startsOn is what the switch must show for a fresh library.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("startsOn");

    // This row and the next four start on. The clipboard row starts off because its setting is not
    // set at all, and that unset value shows as off.
    QTest::newRow("menu-bar companion") << QStringLiteral("showMenuBar") << QStringLiteral("Show in the system tray")
                                        << 0 << true;
    QTest::newRow("clipboard on switch, not set")
        << QStringLiteral("clipboardCaptureOptIn")
        << QStringLiteral("Capture the current clipboard when switching projects") << 0 << false;
    QTest::newRow("confirm commands") << QStringLiteral("confirmBeforeRunningCommands")
                                      << QStringLiteral("Confirm before running saved commands") << 0 << true;
    // The three restore switches live on tab 1. The others are on tab 0.
    QTest::newRow("folders") << QStringLiteral("restoreFolders") << QStringLiteral("Open folders in the file manager")
                             << 1 << true;
    QTest::newRow("tabs") << QStringLiteral("restoreLinks") << QStringLiteral("Open browser tabs") << 1 << true;
    QTest::newRow("documents") << QStringLiteral("restoreDocuments") << QStringLiteral("Open pinned documents") << 1
                               << true;
}

void TestSettingsAndMenu::switchWritesItsSettingAtOnce()
{
    QFETCH(QString, field);
    QFETCH(QString, label);
    QFETCH(int, tab);
    QFETCH(bool, startsOn);

    Library library;
    PersistedState state;
    state.projects.push_back(project(QStringLiteral("Atlas")));
    std::unique_ptr<AppStore> store = library.open(state);
    QVERIFY(store && !store->libraryUnavailable());
    // Captured before any click. Every later expectation is built from it with one field changed,
    // so a whole-struct compare catches stray edits.
    const AppSettings defaults = store->settings();

    SettingsWindow window(store.get());
    // The tab is chosen before showing, so isVisible below holds only if the switch really sits on
    // that tab.
    window.tabs()->setCurrentIndex(tab);
    window.show();
    // Waits until the window is exposed, so the click lands on a shown widget and isVisible
    // reflects real state.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ToggleSwitch *toggle = switchFor(window, field);
    QVERIFY(toggle);
    QCOMPARE(toggle->text(), label);
    QVERIFY(toggle->isVisible());
    // A fresh library must show the default state named in the data row.
    QCOMPARE(toggle->isChecked(), startsOn);

    // Flipped: only this field changes, in the store at once and in the file once saved.
    QTest::mouseClick(toggle, Qt::LeftButton);
    // Only this field is flipped. If the click changed any other member, the QCOMPARE of the whole
    // settings fails.
    AppSettings expected = defaults;
    assign(expected, field, !startsOn);
    QCOMPARE(store->settings(), expected);
    QCOMPARE(toggle->isChecked(), !startsOn);
    // saved() flushes first, so this checks the written file and not only memory.
    const std::optional<PersistedState> saved = library.saved(*store);
    QVERIFY(saved);
    QCOMPARE(saved->settings, expected);

    // Flipped back: an explicit value, so the clipboard choice is false now, not "not set".
    QTest::mouseClick(toggle, Qt::LeftButton);
    assign(expected, field, startsOn);
    QCOMPARE(store->settings(), expected);
    // For the optional member, this spells out that the value is now held as optional(false),
    // distinct from the unset value it started with.
    if (field == QLatin1String("clipboardCaptureOptIn"))
        QCOMPARE(store->settings().clipboardCaptureOptIn, std::optional<bool>(false));

    // The switch shows whatever the store holds when someone else changes it.
    store->setSettings(defaults);
    QCOMPARE(toggle->isChecked(), startsOn);
    AppSettings flipped = defaults;
    assign(flipped, field, !startsOn);
    store->setSettings(flipped);
    QCOMPARE(toggle->isChecked(), !startsOn);
}

// The store is opened on an empty state. Both halves click the same switch, so the unavailable
// flag is the only thing that differs between them.
void TestSettingsAndMenu::settingsAreReadOnlyWhileLibraryUnavailable()
{
    Library library;
    std::unique_ptr<AppStore> store = library.open(PersistedState{});
    QVERIFY(store);
    SettingsWindow window(store.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const AppSettings before = store->settings();

    // While the library is unavailable, a click must leave every setting as it was. The whole
    // struct is compared.
    store->setLibraryUnavailable(true);
    QTest::mouseClick(window.showInTraySwitch(), Qt::LeftButton);
    QCOMPARE(store->settings(), before);

    // Clearing the flag restores editing: the same click now flips showInTray.
    store->setLibraryUnavailable(false);
    QTest::mouseClick(window.showInTraySwitch(), Qt::LeftButton);
    QCOMPARE(store->settings().showInTray, !before.showInTray);
}

namespace {

// Collects the non-empty texts of all labels under the page. findChildren searches recursively by
// default. Empty labels are skipped so they do not clutter the failure message.
QStringList labelTexts(QWidget *page)
{
    QStringList texts;
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}

// Finds a tool button by its exact text anywhere in the window. The About test clicks these to
// change pages the way a user would, instead of setting the tab index.
QToolButton *stripButton(SettingsWindow &window, const QString &title)
{
    for (QToolButton *button : window.findChildren<QToolButton *>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

} // namespace

// The facts are read when the About tab comes up, and again each time it does, not before.
void TestSettingsAndMenu::aboutShowsFactsWhenShown()
{
    Library library;
    std::unique_ptr<AppStore> store = library.open(PersistedState{});
    QVERIFY(store);
    SettingsWindow window(store.get());
    // Counts calls of the facts source. The lambda captures it by reference and puts the count
    // into the terminal line, so the shown text tells which read is on screen.
    int reads = 0;
    window.setFactsSource([&reads] {
        ++reads;
        // Keys are given in lower case. The tab is expected to show Session, while copying, in the
        // next test, keeps keys as given.
        return QList<DesktopFacts::Fact>{{QStringLiteral("session"), QStringLiteral("x11 (Openbox)")},
                                         {QStringLiteral("terminal"), QStringLiteral("read %1").arg(reads)}};
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Showing the window on its first page must not read facts yet.
    QCOMPARE(reads, 0);

    QToolButton *about = stripButton(window, QStringLiteral("About"));
    QVERIFY(about);
    QTest::mouseClick(about, Qt::LeftButton);
    // The strip button and the tab widget agree on which page is current.
    QCOMPARE(window.tabs()->currentWidget(), window.aboutTab());
    // The click reads the facts exactly once.
    QCOMPARE(reads, 1);
    QStringList shown = labelTexts(window.aboutTab());
    QVERIFY2(shown.contains(QStringLiteral("Session")) && shown.contains(QStringLiteral("x11 (Openbox)")) &&
                 shown.contains(QStringLiteral("read 1")),
             qPrintable(shown.join(u'|')));
    // Each value label must be selectable with the mouse, so a single fact can be copied by hand.
    for (QLabel *label : window.aboutTab()->findChildren<QLabel *>()) {
        if (label->text() == QLatin1String("x11 (Openbox)"))
            QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    // Leaving About and coming back reads again. The old text must be gone, so the labels are
    // replaced and not added to.
    QTest::mouseClick(stripButton(window, QStringLiteral("General")), Qt::LeftButton);
    QTest::mouseClick(about, Qt::LeftButton);
    QCOMPARE(reads, 2);
    shown = labelTexts(window.aboutTab());
    QVERIFY2(shown.contains(QStringLiteral("read 2")) && !shown.contains(QStringLiteral("read 1")),
             qPrintable(shown.join(u'|')));

    // Closed on About and opened again: read again.
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(reads, 3);
}

void TestSettingsAndMenu::aboutCopiesTheLines()
{
    Library library;
    std::unique_ptr<AppStore> store = library.open(PersistedState{});
    QVERIFY(store);
    SettingsWindow window(store.get());
    // About is current before the first show, so the facts are read on that show.
    window.tabs()->setCurrentWidget(window.aboutTab());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Without a source of its own the window shows this store's library.
    QVERIFY2(labelTexts(window.aboutTab()).contains(library.url() + QStringLiteral(" (readable)")),
             qPrintable(labelTexts(window.aboutTab()).join(u'|')));

    // The copy below must yield exactly these two facts and nothing from the earlier default
    // rendering.
    window.setFactsSource([] {
        return QList<DesktopFacts::Fact>{{QStringLiteral("session"), QStringLiteral("wayland (KDE)")},
                                         {QStringLiteral("break key"), QStringLiteral("taken by another program")}};
    });
    // Nothing can be changed without a library, but what the window found can still be copied.
    store->setLibraryUnavailable(true);
    // An unavailable library disables the switches but not the copy button.
    QVERIFY(!window.showInTraySwitch()->isEnabled());
    QVERIFY(window.copyFactsButton()->isEnabled());
    // Clearing first means a clipboard that already held the expected text cannot pass the check.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(window.copyFactsButton(), Qt::LeftButton);
    // Each fact is written as key, colon, space and value, followed by a newline, in source order.
    // The last fact also ends with a newline.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("session: wayland (KDE)\nbreak key: taken by another program\n"));
}

void TestSettingsAndMenu::updatesSection_data()
{
    QTest::addColumn<QString>("feed");         // empty: no feed entry
    QTest::addColumn<QString>("startFailure"); // empty: the framework starts
    QTest::addColumn<QString>("shownError");   // empty: no error text
    // handsOver says whether Check for Updates reaches the framework's check instead of raising an
    // alert.
    QTest::addColumn<bool>("handsOver");

    // A missing feed and a plain-http feed give the same no-feed text, and neither hands over.
    QTest::newRow("no feed") << QString() << QString() << UpdateService::noFeedText() << false;
    QTest::newRow("plain http elsewhere")
        << QStringLiteral("http://updates.example.com/feed.xml") << QString() << UpdateService::noFeedText() << false;
    // A framework that fails to start has its own message shown unchanged, both on the label and
    // in the alert.
    QTest::newRow("framework refuses") << QStringLiteral("https://updates.example.com/feed.xml")
                                       << QStringLiteral("The updater is not installed.")
                                       << QStringLiteral("The updater is not installed.") << false;
    QTest::newRow("started") << QStringLiteral("https://updates.example.com/feed.xml") << QString() << QString()
                             << true;
}

void TestSettingsAndMenu::updatesSection()
{
    QFETCH(QString, feed);
    QFETCH(QString, startFailure);
    QFETCH(QString, shownError);
    QFETCH(bool, handsOver);

    Library library;
    std::unique_ptr<AppStore> store = library.open(PersistedState{});
    QVERIFY(store);

    UpdateService::Configuration configuration;
    // An empty feed column leaves the configuration's feed at its default instead of setting an
    // empty string.
    if (!feed.isEmpty())
        configuration.feed = feed;
    // A key is set in every row, so only the feed and the start failure vary.
    configuration.publicKey = QStringLiteral("key");
    // The log is shared between the test and the fake framework that the updater now holds.
    // shared_ptr keeps the log readable after the fake is handed over.
    auto log = std::make_shared<FakeUpdateFramework::Log>();
    QList<std::pair<QString, QString>> alerts;
    // The callback receives each alert as a title and a text. The test records them instead of
    // showing a dialog.
    UpdateService updater(configuration,
                          std::make_unique<FakeUpdateFramework>(
                              log, startFailure.isEmpty() ? std::nullopt : std::optional<QString>(startFailure)),
                          [&alerts](const QString &message, const QString &text) {
                              alerts.append({message, text});
                          });
    // The updater is started before the window is built, and the error label checked below
    // reflects how that start went.
    updater.startUpdater();

    SettingsWindow window(store.get(), &updater);
    // Index 2 is the updates page. Switching to it first makes the error label's isVisible
    // meaningful.
    window.tabs()->setCurrentIndex(2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The installed version reads as the version followed by the build in parentheses, both taken
    // from AppStore.
    QCOMPARE(window.installedVersionLabel()->text(),
             QStringLiteral("%1 (%2)").arg(AppStore::currentVersion()).arg(AppStore::currentBuild()));
    // The error label is shown exactly when the row expects an error.
    QCOMPARE(window.updateErrorLabel()->isVisible(), !shownError.isEmpty());
    if (!shownError.isEmpty())
        QCOMPARE(window.updateErrorLabel()->text(), shownError);
    QCOMPARE(window.checkForUpdatesButton()->text(), QStringLiteral("Check for Updates…"));

    QTest::mouseClick(window.checkForUpdatesButton(), Qt::LeftButton);
    // A started framework gets one check and raises no alert. Otherwise the check count stays 0,
    // and a single alert carries the unavailable title with the same text as the label.
    if (handsOver) {
        QCOMPARE(log->checks, 1);
        QVERIFY(alerts.isEmpty());
    } else {
        QCOMPARE(log->checks, 0);
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.front().first, UpdateService::unavailableTitle());
        QCOMPARE(alerts.front().second, shownError);
    }
}

// ---------------------------------------------------------------------------------------- project editor

void TestSettingsAndMenu::editorWritesTextAsTyped_data()
{
    // nameField picks the name field or the description field. clearFirst empties the field before
    // typing.
    QTest::addColumn<bool>("nameField");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("name cleared") << true << QStringLiteral("Atlas") << true << QString() << QString();
    QTest::newRow("name extended") << true << QStringLiteral("Atlas") << false << QStringLiteral(" II")
                                   << QStringLiteral("Atlas II");
    // Leading and trailing spaces are stored as typed. The editor does not trim.
    QTest::newRow("name kept untrimmed") << true << QString() << false << QStringLiteral("  Draft  ")
                                         << QStringLiteral("  Draft  ");
    QTest::newRow("description replaced") << false << QStringLiteral("Old words") << true
                                          << QStringLiteral("Launch plan") << QStringLiteral("Launch plan");
    QTest::newRow("description cleared") << false << QStringLiteral("Old words") << true << QString() << QString();
}

void TestSettingsAndMenu::editorWritesTextAsTyped()
{
    QFETCH(bool, nameField);
    QFETCH(QString, initial);
    QFETCH(bool, clearFirst);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    Library library;
    PersistedState state;
    // The field under test starts from initial. The other text field gets a fixed value, Notes or
    // Atlas, that is later checked to be unchanged.
    Project edited =
        project(nameField ? initial : QStringLiteral("Atlas"), 1000, nameField ? QStringLiteral("Notes") : initial);
    const Project other = project(QStringLiteral("Other"), 900, QStringLiteral("Untouched"));
    // other comes first and is never edited, so a check on it catches edits landing on the wrong
    // project. edited sits at index 1, which the saved check reads.
    state.projects = {other, edited};
    state.selectedProjectID = edited.id;
    std::unique_ptr<AppStore> store = library.open(state);
    QVERIFY(store);

    // The sheet is given no project. It edits whichever project the store has selected.
    ProjectEditorSheet sheet(store.get(), nullptr);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QLineEdit *field = nameField ? sheet.nameField() : sheet.subtitleField();
    QVERIFY(field);
    QCOMPARE(field->text(), initial);
    QCOMPARE(field->placeholderText(),
             nameField ? QStringLiteral("Project name") : QStringLiteral("Short description"));

    field->setFocus();
    // Moves the cursor to the end without selecting, so typing extends the text: Atlas plus " II"
    // gives Atlas II.
    field->end(false);
    // Select all, then one Backspace, empties the field the way a user would.
    if (clearFirst) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
    }
    QTest::keyClicks(field, typed);

    // Read straight after the key clicks, with no flush or wait, so each keystroke must reach the
    // store at once.
    const std::optional<Project> now = find(*store, edited.id);
    QVERIFY(now);
    QCOMPARE(nameField ? now->name : now->subtitle, expected);
    // The project's other text field is left alone.
    QCOMPARE(nameField ? now->subtitle : now->name, nameField ? QStringLiteral("Notes") : QStringLiteral("Atlas"));
    QCOMPARE(field->text(), expected);
    // The untouched project still equals its original value in every member.
    QCOMPARE(find(*store, other.id), std::optional<Project>(other));

    const std::optional<PersistedState> saved = library.saved(*store);
    QVERIFY(saved);
    QCOMPARE(saved->projects.size(), size_t(2));
    // Index 1 is the edited project, because the state was written in the order other, edited.
    QCOMPARE(nameField ? saved->projects[1].name : saved->projects[1].subtitle, expected);
}

void TestSettingsAndMenu::editorAccentWritesAtOnce_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("help");
    // Tooltip names in the order the sheet lays out its circles. Circle i pairs with
    // allCases()[i], as the checks below use.
    const QStringList helps{QStringLiteral("Electric"), QStringLiteral("Coral"), QStringLiteral("Mint"),
                            QStringLiteral("Violet"),   QStringLiteral("Amber"), QStringLiteral("Sky")};
    for (int index = 0; index < helps.size(); ++index)
        QTest::newRow(qPrintable(helps[index])) << index << helps[index];
}

void TestSettingsAndMenu::editorAccentWritesAtOnce()
{
    QFETCH(int, index);
    QFETCH(QString, help);

    Library library;
    PersistedState state;
    Project edited = project(QStringLiteral("Atlas"));
    // Starts on the accent after the one pressed, so every press is a change.
    const QList<AccentColor> accents = AccentColors::allCases();
    // With six accents, pressing index 5 starts from accents[0], since (5 + 1) % 6 = 0. The
    // pressed circle is never the current one.
    edited.accent = accents[(index + 1) % accents.size()];
    state.projects = {edited};
    state.selectedProjectID = edited.id;
    std::unique_ptr<AppStore> store = library.open(state);
    QVERIFY(store);

    ProjectEditorSheet sheet(store.get(), nullptr);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    const QList<QAbstractButton *> circles = sheet.accentButtons();
    // One circle per accent, so circles[index] and accents[index] line up.
    QCOMPARE(circles.size(), accents.size());
    QAbstractButton *circle = circles[index];
    QCOMPARE(circle->toolTip(), help);
    QVERIFY(!circle->isChecked());

    QTest::mouseClick(circle, Qt::LeftButton);
    QCOMPARE(find(*store, edited.id)->accent, accents[index]);
    // Exactly one circle is checked afterwards, so the circles behave as an exclusive group.
    for (int other = 0; other < circles.size(); ++other)
        QCOMPARE(circles[other]->isChecked(), other == index);
    // The preview tile takes the new accent at once.
    QCOMPARE(sheet.symbolTile()->color(), colorOf(accents[index]));
    const std::optional<PersistedState> saved = library.saved(*store);
    QVERIFY(saved);
    QCOMPARE(saved->projects.front().accent, accents[index]);

    // Pressing the current accent again keeps it chosen.
    QTest::mouseClick(circle, Qt::LeftButton);
    QVERIFY(circle->isChecked());
    QCOMPARE(find(*store, edited.id)->accent, accents[index]);
}

void TestSettingsAndMenu::editorSymbolWritesAtOnce_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("symbol");
    // Indices into ProjectEditorSheet::symbols(). The rows cover the first, the last and the two
    // either side of bird.
    QTest::newRow("first") << 0 << QStringLiteral("square.stack.3d.up.fill");
    QTest::newRow("bird") << 6 << QStringLiteral("bird");
    QTest::newRow("after the bird") << 7 << QStringLiteral("shippingbox.fill");
    QTest::newRow("last") << 13 << QStringLiteral("leaf.fill");
}

void TestSettingsAndMenu::editorSymbolWritesAtOnce()
{
    QFETCH(int, index);
    QFETCH(QString, symbol);

    Library library;
    PersistedState state;
    Project edited = project(QStringLiteral("Atlas"));
    edited.symbol = QStringLiteral("folder.fill"); // not one of the offered symbols
    // A fixed accent that the symbol press must leave alone, as the saved file check confirms.
    edited.accent = AccentColor::mint;
    state.projects = {edited};
    state.selectedProjectID = edited.id;
    std::unique_ptr<AppStore> store = library.open(state);
    QVERIFY(store);

    ProjectEditorSheet sheet(store.get(), nullptr);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    const QList<QAbstractButton *> choices = sheet.symbolButtons();
    QCOMPARE(choices.size(), ProjectEditorSheet::symbols().size());
    // No symbol starts checked, because the project's symbol is not among the offered ones.
    for (QAbstractButton *choice : choices)
        QVERIFY(!choice->isChecked());
    // Laid out in rows that fit the sheet, none cut off at the right edge.
    for (QAbstractButton *choice : choices)
        QVERIFY(choice->geometry().right() < choice->parentWidget()->width());

    QTest::mouseClick(choices[index], Qt::LeftButton);
    // The store, the tile and the checked state all follow the press.
    QCOMPARE(find(*store, edited.id)->symbol, symbol);
    QCOMPARE(sheet.symbolTile()->symbol(), symbol);
    for (int other = 0; other < choices.size(); ++other)
        QCOMPARE(choices[other]->isChecked(), other == index);
    const std::optional<PersistedState> saved = library.saved(*store);
    QVERIFY(saved);
    QCOMPARE(saved->projects.front().symbol, symbol);
    QCOMPARE(saved->projects.front().accent, AccentColor::mint);
}

void TestSettingsAndMenu::editorFollowsTheSelection()
{
    Library library;
    PersistedState state;
    const Project first = project(QStringLiteral("First"), 1000, QStringLiteral("One"));
    const Project second = project(QStringLiteral("Second"), 900, QStringLiteral("Two"));
    state.projects = {first, second};
    std::unique_ptr<AppStore> store = library.open(state);
    QVERIFY(store);
    // The selection is cleared after opening, so the sheet starts with nothing to edit even though
    // the file holds two projects.
    store->setSelectedProjectID(std::nullopt);

    ProjectEditorSheet sheet(store.get(), nullptr);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // Nothing selected: no fields, no pickers, and Done still closes.
    QVERIFY(!sheet.nameField());
    QVERIFY(!sheet.subtitleField());
    QVERIFY(sheet.accentButtons().isEmpty());
    QVERIFY(sheet.symbolButtons().isEmpty());

    // Selecting a project while the sheet is open builds the fields from that project.
    store->setSelectedProjectID(second.id);
    QVERIFY(sheet.nameField());
    QCOMPARE(sheet.nameField()->text(), QStringLiteral("Second"));
    QCOMPARE(sheet.subtitleField()->text(), QStringLiteral("Two"));

    // Edits go to whichever project is selected when they are made.
    store->setSelectedProjectID(first.id);
    QCOMPARE(sheet.nameField()->text(), QStringLiteral("First"));
    // keyClicks with no cursor move. First! is expected, so the cursor already sits after the
    // filled text.
    QTest::keyClicks(sheet.nameField(), QStringLiteral("!"));
    QCOMPARE(find(*store, first.id)->name, QStringLiteral("First!"));
    // The edit reaches only the project that is currently selected.
    QCOMPARE(find(*store, second.id)->name, QStringLiteral("Second"));

    // A change made elsewhere shows in the open sheet.
    store->updateProject(first.id, [](Project &changed) { changed.name = QStringLiteral("Renamed"); });
    QCOMPARE(sheet.nameField()->text(), QStringLiteral("Renamed"));

    store->setSelectedProjectID(std::nullopt);
    // Clearing the selection removes the fields again.
    QVERIFY(!sheet.nameField());
}

void TestSettingsAndMenu::editorClosesKeepingEdits_data()
{
    QTest::addColumn<QString>("how");
    // Four ways to close the sheet. Each must keep the edit, Escape included.
    QTest::newRow("Return key") << QStringLiteral("return");
    QTest::newRow("Done") << QStringLiteral("done");
    QTest::newRow("close symbol") << QStringLiteral("close");
    QTest::newRow("Escape") << QStringLiteral("escape");
}

void TestSettingsAndMenu::editorClosesKeepingEdits()
{
    QFETCH(QString, how);

    Library library;
    PersistedState state;
    const Project edited = project(QStringLiteral("Atlas"));
    state.projects = {edited};
    state.selectedProjectID = edited.id;
    std::unique_ptr<AppStore> store = library.open(state);
    QVERIFY(store);

    ProjectEditorSheet sheet(store.get(), nullptr);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QCOMPARE(sheet.doneButton()->text(), QStringLiteral("Done"));
    QLineEdit *name = sheet.nameField();
    // The name is emptied before closing, so an empty name afterwards shows the last edit survived
    // the close.
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);

    if (how == QLatin1String("return"))
        QTest::keyClick(name, Qt::Key_Return);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(name, Qt::Key_Escape);
    else if (how == QLatin1String("done"))
        QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
    else
        QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);

    // Every way of closing hides the sheet, and both the store and the file keep the empty name.
    QVERIFY(!sheet.isVisible());
    QCOMPARE(find(*store, edited.id)->name, QString());
    const std::optional<PersistedState> saved = library.saved(*store);
    QVERIFY(saved);
    QCOMPARE(saved->projects.front().name, QString());
}

// ---------------------------------------------------------------------------------------- companion

void TestSettingsAndMenu::companionListsAtMostSixProjects_data()
{
    // projects is how many of the eight names go into the library, taken in order.
    QTest::addColumn<int>("projects");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("favourite"); // index of a favourite project, -1 for none
    QTest::addColumn<QStringList>("expected");

    const QStringList all{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"),
                          QStringLiteral("Delta"), QStringLiteral("Echo"),  QStringLiteral("Foxtrot"),
                          QStringLiteral("Golf"),  QStringLiteral("Hotel")};
    QTest::newRow("none") << 0 << QString() << -1 << QStringList();
    QTest::newRow("three") << 3 << QString() << -1 << all.mid(0, 3);
    QTest::newRow("six") << 6 << QString() << -1 << all.mid(0, 6);
    // Seven projects list only the first six, because the panel caps the list at
    // maximumListedProjects.
    QTest::newRow("seven shows six") << 7 << QString() << -1 << all.mid(0, 6);
    // Hotel, index 7, is the favourite and moves to the front. The cap of six leaves room for only
    // Alpha to Echo after it.
    QTest::newRow("favourite first") << 8 << QString() << 7 << QStringList{QStringLiteral("Hotel")} + all.mid(0, 5);
    // Five of the eight names contain an o, so the result stays under the cap and keeps recency
    // order.
    QTest::newRow("search") << 8 << QStringLiteral("o") << -1
                            << QStringList{QStringLiteral("Bravo"), QStringLiteral("Echo"), QStringLiteral("Foxtrot"),
                                           QStringLiteral("Golf"), QStringLiteral("Hotel")};
    QTest::newRow("search matching nothing") << 8 << QStringLiteral("zzz") << -1 << QStringList();
}

void TestSettingsAndMenu::companionListsAtMostSixProjects()
{
    QFETCH(int, projects);
    QFETCH(QString, search);
    QFETCH(int, favourite);
    QFETCH(QStringList, expected);

    const QStringList names{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"),
                            QStringLiteral("Delta"), QStringLiteral("Echo"),  QStringLiteral("Foxtrot"),
                            QStringLiteral("Golf"),  QStringLiteral("Hotel")};
    Library library;
    PersistedState state;
    for (int index = 0; index < projects; ++index) {
        // Most recently opened first, so the list order is the name order.
        Project made = project(names[index], 1000 - index);
        // Only the index equal to favourite is marked; -1 marks none.
        made.isFavorite = index == favourite;
        state.projects.push_back(made);
    }
    std::unique_ptr<AppStore> store = library.open(state);
    QVERIFY(store);

    // The controller is created with new and passed to the companion. The test keeps no pointer to
    // it.
    TrayCompanion companion(store.get(), new SessionController(store.get(), nullptr));
    // The list follows the search typed in the main window while the companion exists.
    store->setSearchText(search);
    companion.showPanel();
    QCOMPARE(rowNames(companion), expected);

    // With the search cleared, the list holds the smaller of the project count and the cap. For
    // eight projects that is the six the rows above expect.
    store->setSearchText(QString());
    QCOMPARE(rowNames(companion).size(), qMin(projects, TrayCompanion::maximumListedProjects));
}

void TestSettingsAndMenu::companionRowShowsProjectLive()
{
    Library library;
    PersistedState state;
    Project atlas = project(QStringLiteral("Atlas"), 1000, QStringLiteral("Launch plan"));
    atlas.accent = AccentColor::coral;
    const Project bare = project(QStringLiteral("Bare"), 900);
    state.projects = {atlas, bare};
    std::unique_ptr<AppStore> store = library.open(state);
    QVERIFY(store);

    TrayCompanion companion(store.get(), new SessionController(store.get(), nullptr));
    companion.showPanel();
    // Waits on the panel widget itself, which is shown separately from the companion object.
    QVERIFY(QTest::qWaitForWindowExposed(companion.panel()));

    CompanionProjectRow *row = rowFor(companion, atlas.id);
    QVERIFY(row);
    // A non-empty subtitle shows its label. Bare has none, so its label is hidden.
    QVERIFY(row->subtitleLabel()->isVisible());
    QCOMPARE(row->subtitleLabel()->text(), QStringLiteral("Launch plan"));
    QVERIFY(!rowFor(companion, bare.id)->subtitleLabel()->isVisible());

    // Renamed and emptied elsewhere: the open panel shows it.
    store->updateProject(atlas.id, [](Project &changed) {
        changed.name = QStringLiteral("Atlas 2");
        changed.subtitle.clear();
    });
    row = rowFor(companion, atlas.id);
    QCOMPARE(row->nameLabel()->text(), QStringLiteral("Atlas 2"));
    QVERIFY(!row->subtitleLabel()->isVisible());

    // Becoming active turns its button into the pause button.
    QCOMPARE(row->actionButton()->toolTip(), QStringLiteral("Resume"));
    markActive(*store, atlas.id);
    // Only the project now active switches to True Pause. The other row still offers Resume.
    QCOMPARE(rowFor(companion, atlas.id)->actionButton()->toolTip(), QStringLiteral("True Pause"));
    QCOMPARE(rowFor(companion, bare.id)->actionButton()->toolTip(), QStringLiteral("Resume"));
}

void TestSettingsAndMenu::companionRowClickSelects()
{
    Library library;
    PersistedState state;
    const Project first = project(QStringLiteral("First"), 1000);
    const Project second = project(QStringLiteral("Second"), 900);
    state.projects = {first, second};
    state.selectedProjectID = first.id;
    std::unique_ptr<AppStore> store = library.open(state);
    QVERIFY(store);

    TrayCompanion companion(store.get(), new SessionController(store.get(), nullptr));
    companion.showPanel();
    QVERIFY(QTest::qWaitForWindowExposed(companion.panel()));
    CompanionProjectRow *row = rowFor(companion, second.id);
    QVERIFY(row);
    // Clicks at the centre of the name label's geometry, away from the action button, so the click
    // acts on the row itself.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->nameLabel()->geometry().center());
    QCOMPARE(store->selectedProjectID(), std::optional<QUuid>(second.id));
    // Selecting alone neither resumes nor pauses anything.
    QVERIFY(!store->isRestoring());
    QCOMPARE(store->activeID(), std::nullopt);
}

void TestSettingsAndMenu::companionRoundButton_data()
{
    QTest::addColumn<int>("active");  // index of the active project, -1 for none
    QTest::addColumn<int>("pressed"); // index of the row whose button is pressed
    QTest::addColumn<bool>("restoring");
    QTest::addColumn<QString>("help");
    // selectedAfter and activeAfter are indices into the three projects; -1 in activeAfter means
    // none is active.
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<int>("activeAfter");

    // Project 0 is selected at the start.
    QTest::newRow("resume another project") << -1 << 1 << false << QStringLiteral("Resume") << 1 << 1;
    QTest::newRow("resume the selected project") << -1 << 0 << false << QStringLiteral("Resume") << 0 << 0;
    QTest::newRow("switch from the active project") << 0 << 1 << false << QStringLiteral("Resume") << 1 << 1;
    // Pressing the active project's button pauses it: the project stays selected and nothing is
    // active afterwards.
    QTest::newRow("pause the active project") << 1 << 1 << false << QStringLiteral("True Pause") << 1 << -1;
    // While restoring, the press changes nothing. Selection stays on project 0 and project 1 stays
    // active.
    QTest::newRow("ignored while restoring") << 1 << 2 << true << QStringLiteral("Resume") << 0 << 1;
}

void TestSettingsAndMenu::companionRoundButton()
{
    QFETCH(int, active);
    QFETCH(int, pressed);
    QFETCH(bool, restoring);
    QFETCH(QString, help);
    QFETCH(int, selectedAfter);
    QFETCH(int, activeAfter);

    Library library;
    PersistedState state;
    for (const QString &name : {QStringLiteral("Zero"), QStringLiteral("One"), QStringLiteral("Two")})
        state.projects.push_back(project(name, 1000 - state.projects.size()));
    state.selectedProjectID = state.projects[0].id;
    std::vector<QUuid> ids;
    for (const Project &made : state.projects)
        ids.push_back(made.id);
    std::unique_ptr<AppStore> store = library.open(state);
    QVERIFY(store);
    // The project is marked active through the store before the companion is built, so the panel
    // starts from that state.
    if (active >= 0)
        markActive(*store, ids[size_t(active)]);
    if (restoring)
        store->setIsRestoring(true);

    TrayCompanion companion(store.get(), new SessionController(store.get(), nullptr));
    companion.showPanel();
    QVERIFY(QTest::qWaitForWindowExposed(companion.panel()));
    CompanionProjectRow *row = rowFor(companion, ids[size_t(pressed)]);
    QVERIFY(row);
    QCOMPARE(row->actionButton()->toolTip(), help);

    QTest::mouseClick(row->actionButton(), Qt::LeftButton);
    // The press happened while restoring, so the flag must still be set. The test then clears it
    // itself so the wait below can end.
    if (restoring) {
        QVERIFY(store->isRestoring());
        store->setIsRestoring(false);
    }
    // QTRY_VERIFY polls while processing events, because a resume is allowed to finish its restore
    // later.
    QTRY_VERIFY(!store->isRestoring());
    QCOMPARE(store->selectedProjectID(), std::optional<QUuid>(ids[size_t(selectedAfter)]));
    QCOMPARE(store->activeID(), activeAfter < 0 ? std::nullopt : std::optional<QUuid>(ids[size_t(activeAfter)]));

    // The panel shows the outcome: only the active project offers a pause.
    for (CompanionProjectRow *shown : companion.projectRows())
        QCOMPARE(shown->actionButton()->toolTip(),
                 store->activeID() == shown->projectID() ? QStringLiteral("True Pause") : QStringLiteral("Resume"));
}

void TestSettingsAndMenu::companionCapturesClipboard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("extraTypes");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("toast");

    // Plain text is kept as one clip on the selected project, and a success toast appears.
    QTest::newRow("plain text") << QStringLiteral("ssh deploy@host") << QStringList() << true
                                << QStringLiteral("Clipboard saved");
    // Text that carries the extra private-marker type is refused: no clip is stored, and a toast
    // explains why.
    QTest::newRow("marked private") << QStringLiteral("hunter2")
                                    << QStringList{QStringLiteral("org.nspasteboard.ConcealedType")} << false
                                    << QStringLiteral("The source app marked this clipboard item private.");
}

void TestSettingsAndMenu::companionCapturesClipboard()
{
    QFETCH(QString, text);
    QFETCH(QStringList, extraTypes);
    QFETCH(bool, kept);
    QFETCH(QString, toast);

    Library library;
    PersistedState state;
    const Project other = project(QStringLiteral("Other"), 1000);
    const Project selected = project(QStringLiteral("Selected"), 900);
    state.projects = {other, selected};
    state.selectedProjectID = selected.id;
    std::unique_ptr<AppStore> store = library.open(state);
    QVERIFY(store);
    // Seeded before the companion exists. The capture button reads the pasteboard when it is
    // clicked.
    library.pasteboard.put(text, extraTypes);

    TrayCompanion companion(store.get(), new SessionController(store.get(), nullptr));
    companion.showPanel();
    QVERIFY(QTest::qWaitForWindowExposed(companion.panel()));
    QCOMPARE(companion.captureClipboardButton()->text(), QStringLiteral("Capture Clipboard"));
    QTest::mouseClick(companion.captureClipboardButton(), Qt::LeftButton);

    // The clip goes only to Selected, not to Other, even though Other was opened more recently and
    // is listed first.
    const std::vector<ClipboardClip> clips = find(*store, selected.id)->clips;
    QCOMPARE(clips.size(), size_t(kept ? 1 : 0));
    if (kept)
        QCOMPARE(clips.front().text, text);
    QVERIFY(find(*store, other.id)->clips.empty());
    // Both outcomes leave a toast, and only its text differs.
    QVERIFY(store->toast());
    QCOMPARE(store->toast()->text, toast);
}

void TestSettingsAndMenu::companionFooterAndHeading()
{
    Library library;
    PersistedState state;
    state.projects = {project(QStringLiteral("Atlas"))};
    std::unique_ptr<AppStore> store = library.open(state);
    QVERIFY(store);

    TrayCompanion companion(store.get(), new SessionController(store.get(), nullptr));
    // A tray icon exists exactly when the desktop offers a tray; the panel is reachable either way.
    QCOMPARE(companion.trayAvailable(), QSystemTrayIcon::isSystemTrayAvailable());
    QCOMPARE(companion.trayIcon() != nullptr, companion.trayAvailable());
    companion.showPanel();
    QVERIFY(QTest::qWaitForWindowExposed(companion.panel()));
    // The panel has the fixed size given by TrayCompanion's width and height constants.
    QCOMPARE(companion.panel()->size(), QSize(TrayCompanion::panelWidth, TrayCompanion::panelHeight));

    // The gear hands over to whoever shows the settings window.
    QSignalSpy settingsWanted(&companion, &TrayCompanion::settingsRequested);
    QTest::mouseClick(companion.settingsButton(), Qt::LeftButton);
    QCOMPARE(settingsWanted.size(), 1);
    QVERIFY(!companion.panel()->isVisible());

    // Quitting is the shell's decision: the companion only asks, and the store is left as it was.
    companion.showPanel();
    QSignalSpy quitWanted(&companion, &TrayCompanion::quitRequested);
    QCOMPARE(companion.quitButton()->toolTip(), QStringLiteral("Quit Corvane"));
    QTest::mouseClick(companion.quitButton(), Qt::LeftButton);
    QCOMPARE(quitWanted.size(), 1);
    // The quit click emits once and hides the panel. Nothing else is asserted about the store.
    QVERIFY(!companion.panel()->isVisible());

    // While the library is unavailable nothing in the panel can be used.
    store->setLibraryUnavailable(true);
    companion.showPanel();
    library.pasteboard.put(QStringLiteral("kept out"));
    QTest::mouseClick(companion.captureClipboardButton(), Qt::LeftButton);
    // front() is Atlas, the only project in this library.
    QVERIFY(store->projects().front().clips.empty());
    QVERIFY(!companion.projectRows().front()->isEnabled());
}

// Creates the application object the widget tests need and runs every slot. The moc include
// supplies the Q_OBJECT code for a class defined in this .cpp file.
QTEST_MAIN(TestSettingsAndMenu)
#include "tst_settingsandmenu.moc"
