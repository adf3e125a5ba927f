// The quick panel's screens over a real store and session: the break prompt, the return view and
// the capture review, and the window that shows one of them at a time.
#include "session/QuickPanel.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "store/StoreHarness.h"
#include "support/RecordingDriver.h"
#include "ui/quickpanel/QuickPanelWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// Ten seconds, in milliseconds, for QTRY_VERIFY_WITH_TIMEOUT. That is twice QTRY's default five
// seconds, and it is used for the wait that covers pausing, writing the library and closing the
// window.
constexpr int waitLimit = 10000;

LinkItem link(const QString &title)
{
    LinkItem item;
    item.title = title;
    // Encoded: a title with a space would make an address no browser is given.
    item.url = QStringLiteral("https://example.com/") + QString::fromUtf8(QUrl::toPercentEncoding(title));
    item.symbol = QStringLiteral("globe");
    item.openOnResume = false;
    return item;
}

// Only kind, value and title are set. Every other field of the suggestion keeps its default.
Suggestion candidate(Suggestion::Kind kind, const QString &value, const QString &title)
{
    Suggestion item;
    item.kind = kind;
    item.value = value;
    item.title = title;
    return item;
}

// Order matters: the library is written before AppStore is constructed, because the store reads it
// from harness.libraryPath() at construction. The session opens items through the RecordingDriver,
// so tests can check what was opened with driver.openedTitles().
struct Fixture {
    StoreHarness harness;
    RecordingDriver driver;
    std::unique_ptr<AppStore> store;
    SessionController *session = nullptr;

    // The state handed in is the only content the store starts from.
    explicit Fixture(const PersistedState &state)
    {
        harness.writeLibrary(state);
        store = std::make_unique<AppStore>(harness.libraryPath(), harness.services());
        session = new SessionController(store.get(), &driver);
    }

    // A linear search over the store's current projects. It returns a copy, so later store changes
    // don't alter a value already taken. An unknown id gives a default-constructed Project.
    Project project(const QUuid &id) const
    {
        for (const Project &candidate : store->projects()) {
            if (candidate.id == id)
                return candidate;
        }
        return {};
    }
};

// A reader the test answers by hand, one reading at a time.
struct HeldReader {
    // One slot per call of the reader, in call order. The shared_ptr keeps each slot alive for
    // both the waiting coroutine and answer(), which fills it.
    QList<std::shared_ptr<std::optional<CaptureContext::Result>>> readings;

    // Each call appends a fresh empty slot and polls it every 5 ms until answer() fills it, then
    // returns a copy of the result. The lambda captures this, so the HeldReader must outlive every
    // reading it started.
    CaptureReviewView::ContextReader reader()
    {
        return [this]() -> QCoro::Task<CaptureContext::Result> {
            auto slot = std::make_shared<std::optional<CaptureContext::Result>>();
            readings.append(slot);
            while (!*slot)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            co_return **slot;
        };
    }
    // The reading index must already exist in readings, which is why the tests wait for
    // readings.size() before answering. Errors and notes default to empty, which stands for a scan
    // that saw everything.
    void answer(int reading, std::vector<Suggestion> candidates, QStringList errors = {}, QStringList notes = {})
    {
        *readings[reading] = CaptureContext::Result{std::move(candidates), std::move(errors), std::move(notes)};
    }
};

// Pairs itemBoxes()[i] with draft()->items[i], so it relies on the boxes and the draft's items
// having the same count and order. The result lists the values of the ticked rows in row order.
QStringList checked(const CaptureReviewView &review)
{
    QStringList values;
    for (size_t i = 0; i < review.itemBoxes().size(); ++i) {
        if (review.itemBoxes()[i]->isChecked())
            values.append(review.draft()->items[i].value);
    }
    return values;
}

} // namespace

class TestQuickPanel : public QObject {
    Q_OBJECT

private slots:
    // The choice indexes the "Pick up at" list: 0 is the overview, 1 is Board and 2 is Specs. The
    // third row gives the other project a pending marker before the prompt is answered.
    void breakPrompt_data()
    {
        QTest::addColumn<bool>("otherInterrupted");
        QTest::addColumn<int>("choice"); // index in "Pick up at"
        QTest::addColumn<QString>("error");
        QTest::newRow("pauses with the note and the chosen item") << false << 2 << QString();
        QTest::newRow("pauses back to the overview") << false << 0 << QString();
        QTest::newRow("refused while another break is pending")
            << true << 1 << QStringLiteral("The project changed. Reopen this shortcut to try again.");
    }

    void breakPrompt()
    {
        QFETCH(bool, otherInterrupted);
        QFETCH(int, choice);
        QFETCH(QString, error);

        // Atlas is active and its last work is Specs, so the prompt starts its choice at index 2.
        Project atlas = makeProject(QStringLiteral("Atlas"));
        atlas.links = {link(QStringLiteral("Board")), link(QStringLiteral("Specs"))};
        atlas.continuity = Continuity{};
        atlas.continuity->active = true;
        atlas.continuity->lastWorkID = atlas.links[1].id;
        Project other = makeProject(QStringLiteral("Other"));
        // A ReturnMarker whose third field is true is a break still pending. That is the condition
        // the refusal row sets up.
        if (otherInterrupted) {
            other.continuity = Continuity{};
            other.continuity->returnMarker = ReturnMarker{QStringLiteral("later"), std::nullopt, true};
        }
        // The projects, the selected project (Atlas) and default settings.
        Fixture f(PersistedState{{atlas, other}, atlas.id, {}});
        // The break prompt reads no open context, so the reader is left empty.
        QuickPanelWindows windows(f.store.get(), f.session, {});
        windows.showBreakPrompt(atlas);
        auto *prompt = qobject_cast<BreakPromptView *>(windows.screen());
        QVERIFY(prompt);
        QCOMPARE(windows.window()->windowTitle(), QStringLiteral("I’ll be right back"));
        QVERIFY(windows.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(windows.window()->windowType(), Qt::Tool);
        // QTRY because focus only reaches the note field once the window has been activated.
        QTRY_COMPARE(QApplication::focusWidget(), prompt->noteField());
        QCOMPARE(prompt->noteField()->placeholderText(), QStringLiteral("Where did you leave off? (optional)"));

        // The choice lists the overview, then the work items; it starts at the one opened last.
        QStringList choices;
        for (int i = 0; i < prompt->targetChoice()->count(); ++i)
            choices.append(prompt->targetChoice()->itemText(i));
        QCOMPARE(choices, (QStringList{"Project overview", "Board", "Specs"}));
        QCOMPARE(prompt->targetChoice()->currentIndex(), 2);
        // The choice is set before Return is pressed, because Return pauses with whatever is
        // chosen at that moment.
        prompt->targetChoice()->setCurrentIndex(choice);

        // Typed, then the part a keyboard test cannot type.
        QTest::keyClicks(prompt->noteField(), QStringLiteral("  half way through the "));
        prompt->noteField()->insert(QStringLiteral("“draft” ✍ "));
        QTest::keyClick(prompt->noteField(), Qt::Key_Return);

        // On refusal the prompt stays on screen, and neither the marker nor the active flag is
        // touched.
        if (!error.isEmpty()) {
            QTRY_VERIFY(prompt->errorLabel()->isVisible());
            QCOMPARE(prompt->errorLabel()->text(), error);
            QCOMPARE(windows.visibleScreen(), std::optional(QuickPanelPresenter::Screen::breakPrompt));
            QVERIFY(!f.project(atlas.id).continuity->returnMarker);
            QVERIFY(f.project(atlas.id).continuity->active);
            return;
        }
        // A successful pause closes the window, so windows.window() becomes null.
        QTRY_VERIFY_WITH_TIMEOUT(!windows.window(), waitLimit);
        const Continuity paused = *f.project(atlas.id).continuity;
        QVERIFY(!paused.active);
        // Choice 0 stores no target. For example, choice 2 maps to links[1], which is Specs.
        const std::optional<QUuid> target =
            choice == 0 ? std::nullopt : std::optional<QUuid>(atlas.links[size_t(choice - 1)].id);
        QCOMPARE(paused.returnMarker,
                 std::optional(ReturnMarker{QStringLiteral("half way through the “draft” ✍"), target, true}));
        // Written to the library, not only kept in memory.
        const std::optional<PersistedState> onDisk = f.harness.readLibrary();
        QVERIFY(onDisk);
        // Atlas is the first project written, so it is front() on disk.
        QCOMPARE(onDisk->projects.front().continuity->returnMarker, paused.returnMarker);
    }

    // The pause button follows the store's restoring flag at once: the checks run with no QTRY, so
    // the update happens while setIsRestoring runs.
    void breakPromptWaitsForTheSwitch()
    {
        Project atlas = makeProject(QStringLiteral("Atlas"));
        Fixture f(PersistedState{{atlas}, atlas.id, {}});
        BreakPromptView prompt(f.store.get(), f.session, atlas);
        f.store->setIsRestoring(true);
        QVERIFY(!prompt.pauseButton()->isEnabled());
        f.store->setIsRestoring(false);
        QVERIFY(prompt.pauseButton()->isEnabled());
    }

    // "Open R&&D Board" is the button's text as set. Qt treats a single & as a mnemonic marker, so
    // && is what shows a literal ampersand.
    void returnView_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("feedback");
        QTest::addColumn<bool>("targetKept");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("problem"); // empty: hidden
        QTest::addColumn<QString>("open");    // empty: no open button

        // While pending, the resume's feedback takes the problem line. Without feedback, the line
        // falls back to "Try restoring again.".
        QTest::newRow("pending, with the resume's feedback")
            << true << QStringLiteral("Switch paused. The browser did not answer.") << true
            << QStringLiteral("Return needs attention") << QStringLiteral("Switch paused. The browser did not answer.")
            << QString();
        QTest::newRow("pending, no feedback") << true << QString() << true << QStringLiteral("Return needs attention")
                                              << QStringLiteral("Try restoring again.") << QString();
        QTest::newRow("back, with the item to open") << false << QString() << true << QStringLiteral("Welcome back")
                                                     << QString() << QStringLiteral("Open R&&D Board");
        // The marker still points at the board, but the board is no longer among the links, so
        // there is nothing to open.
        QTest::newRow("back, the item was removed meanwhile")
            << false << QString() << false << QStringLiteral("Welcome back") << QString() << QString();
    }

    void returnView()
    {
        QFETCH(bool, pending);
        QFETCH(QString, feedback);
        QFETCH(bool, targetKept);
        QFETCH(QString, heading);
        QFETCH(QString, problem);
        QFETCH(QString, open);

        // The marker always targets board, but board is added to the project's links only when
        // targetKept is true.
        Project atlas = makeProject(QStringLiteral("Atlas"));
        const LinkItem board = link(QStringLiteral("R&D Board"));
        if (targetKept)
            atlas.links = {board};
        atlas.continuity = Continuity{};
        atlas.continuity->returnMarker = ReturnMarker{QStringLiteral("check the numbers"), board.id, pending};
        Fixture f(PersistedState{{atlas}, atlas.id, {}});
        // Feedback is keyed by project id, so only Atlas gets this line.
        if (!feedback.isEmpty())
            f.store->setSessionFeedback({{atlas.id, feedback}});

        QuickPanelWindows windows(f.store.get(), f.session, {});
        windows.showReturn(atlas.id);
        auto *view = qobject_cast<ReturnView *>(windows.screen());
        QVERIFY(view && view->hasContent());
        QCOMPARE(windows.window()->windowTitle(), QStringLiteral("Return to project"));
        QCOMPARE(view->headingLabel()->text(), heading);
        QCOMPARE(view->noteLabel()->text(), QStringLiteral("check the numbers"));
        QCOMPARE(view->feedbackLabel()->isVisible(), !problem.isEmpty());
        if (!problem.isEmpty())
            QCOMPARE(view->feedbackLabel()->text(), problem);
        QCOMPARE(view->retryButton()->isVisible(), pending);
        QCOMPARE(view->openButton()->isVisible(), !open.isEmpty());
        if (open.isEmpty())
            return;
        QCOMPARE(view->openButton()->text(), open);
        // The window must be active before Return reaches it. Return activates the open button,
        // the driver records the board's title, and the window closes.
        QTRY_VERIFY(windows.window()->isActiveWindow());
        QTest::keyClick(windows.window(), Qt::Key_Return);
        QTRY_COMPARE(f.driver.openedTitles(), QStringList{board.title});
        QTRY_VERIFY(!windows.window());
    }

    // The view is built directly, without QuickPanelWindows. Its labels and buttons track the
    // store's changes after construction.
    void returnViewFollowsTheStore()
    {
        Project atlas = makeProject(QStringLiteral("Atlas"));
        atlas.continuity = Continuity{};
        atlas.continuity->returnMarker = ReturnMarker{QString(), std::nullopt, true};
        Project bare = makeProject(QStringLiteral("Bare"));
        Fixture f(PersistedState{{atlas, bare}, atlas.id, {}});
        ReturnView view(f.store.get(), f.session, atlas.id);
        view.show();
        QVERIFY(!view.noteLabel()->isVisible()); // an empty note is not shown
        QCOMPARE(view.headingLabel()->text(), QStringLiteral("Return needs attention"));

        // The retry button is disabled while a restore runs.
        f.store->setIsRestoring(true);
        QVERIFY(!view.retryButton()->isEnabled());
        // The marker is edited during the restore, and the view is checked once the restore ends.
        // The heading becomes "Welcome back" and retry is hidden, since nothing is pending.
        f.store->editSession(atlas.id, [](Continuity &continuity) { continuity.returnMarker->pending = false; });
        f.store->setIsRestoring(false);
        QCOMPARE(view.headingLabel()->text(), QStringLiteral("Welcome back"));
        QVERIFY(!view.retryButton()->isVisible());

        // A project without a marker has nothing to show.
        ReturnView empty(f.store.get(), f.session, bare.id);
        QVERIFY(!empty.hasContent());
        // An id that matches no project also leaves the view with nothing to show.
        ReturnView gone(f.store.get(), f.session, QUuid::createUuid());
        QVERIFY(!gone.hasContent());
    }

    void aLongNoteIsShownCut_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("shown");
        // 999 characters. Together with one more, this is the 1000 UTF-16 units shown before a
        // cut.
        const QString kept(999, u'n');
        QTest::newRow("short enough") << QStringLiteral("check the numbers") << QStringLiteral("check the numbers");
        // Exactly 1000 units is shown unchanged.
        QTest::newRow("exactly as long as shown") << kept + u'x' << kept + u'x';
        // A library written elsewhere is not held to the prompt's limit.
        QTest::newRow("a megabyte") << kept + u'x' + QString(1024 * 1024, u'y') << kept + QStringLiteral("x…");
        // The emoji is a surrogate pair at units 999 and 1000, so a cut at 1000 would split it.
        // The whole emoji is dropped instead: the result is 999 units and then "…".
        QTest::newRow("an emoji on the cut") << kept + QStringLiteral("🍜 and more") << kept + QStringLiteral("…");
    }

    void aLongNoteIsShownCut()
    {
        QFETCH(QString, note);
        QFETCH(QString, shown);
        Project atlas = makeProject(QStringLiteral("Atlas"));
        atlas.continuity = Continuity{};
        atlas.continuity->returnMarker = ReturnMarker{note, std::nullopt, false};
        Fixture f(PersistedState{{atlas}, atlas.id, {}});
        ReturnView view(f.store.get(), f.session, atlas.id);
        // The label text is compared directly, whether or not the view is shown.
        QCOMPARE(view.noteLabel()->text(), shown);
    }

    void thePromptsNoteFieldTakesWhatABreakTakes()
    {
        Project atlas = makeProject(QStringLiteral("Atlas"));
        Fixture f(PersistedState{{atlas}, atlas.id, {}});
        BreakPromptView prompt(f.store.get(), f.session, atlas);
        // QLineEdit's maxLength is an int, so it is cast to qsizetype to match maxNoteLength. The
        // field and noteRefusal share one limit.
        QCOMPARE(qsizetype(prompt.noteField()->maxLength()), QuickPanel::maxNoteLength);
        // A note of exactly the limit is accepted. One character more is refused, with the count
        // written as "32,767".
        QVERIFY(!QuickPanel::noteRefusal(QString(QuickPanel::maxNoteLength, u'a')));
        QCOMPARE(QuickPanel::noteRefusal(QString(QuickPanel::maxNoteLength + 1, u'a')),
                 std::optional(QStringLiteral("The note is too long (more than 32,767 characters).")));
    }

    void captureReview()
    {
        // One existing project and no selected project.
        Fixture f(PersistedState{{makeProject(QStringLiteral("Old"))}, std::nullopt, {}});
        HeldReader reader;
        QuickPanelWindows windows(f.store.get(), f.session, reader.reader());
        windows.showCaptureReview();
        auto *review = qobject_cast<CaptureReviewView *>(windows.screen());
        // The reading starts as soon as the screen is shown, so the view is already reading before
        // anything is answered.
        QVERIFY(review && review->isReading());
        QCOMPARE(windows.window()->windowTitle(), QStringLiteral("Make a shelf from what’s open"));
        // Waits until the coroutine has registered its slot, so answer(0, ...) has an entry to
        // fill.
        QTRY_COMPARE(reader.readings.size(), 1);

        // The first reading: a folder, a matching page, an unrelated page and a host that failed.
        reader.answer(0,
                      {candidate(Suggestion::Kind::folder, "/home/u/Moonbase", "Moonbase"),
                       candidate(Suggestion::Kind::tab, "https://docs.example/moonbase", "Docs"),
                       candidate(Suggestion::Kind::tab, "https://weather.example/", "Weather")},
                      {QStringLiteral("Chromium’s open tabs are stored encrypted and can’t be read.")});
        QTRY_VERIFY(!review->isReading());
        // The name comes from the folder's title. The folder and the docs page that shares
        // "moonbase" are ticked, and the weather page is not.
        QCOMPARE(review->nameField()->text(), QStringLiteral("Moonbase"));
        QCOMPARE(checked(*review), (QStringList{"/home/u/Moonbase", "https://docs.example/moonbase"}));
        QVERIFY(review->errorsLabel()->isVisible());
        QVERIFY(!review->emptyLabel()->isVisible());
        QVERIFY(review->createButton()->isEnabled());

        // Create needs a name and a tick.
        review->nameField()->clear();
        QTest::keyClicks(review->nameField(), QStringLiteral("  "));
        QVERIFY(!review->createButton()->isEnabled());
        // The text is appended to the two spaces, giving "  Moon work", which enables Create.
        QTest::keyClicks(review->nameField(), QStringLiteral("Moon work"));
        QVERIFY(review->createButton()->isEnabled());
        for (QCheckBox *box : review->itemBoxes())
            box->setChecked(false);
        QVERIFY(!review->createButton()->isEnabled());
        // Row 2 is Weather. Ticking it gives a name and a tick again, but Create is then disabled
        // while the store is restoring.
        review->itemBoxes()[2]->setChecked(true);
        f.store->setIsRestoring(true);
        QVERIFY(!review->createButton()->isEnabled());
        f.store->setIsRestoring(false);

        // Scanning again shows the progress until the new reading, whose errors replace the old.
        QTest::mouseClick(review->scanAgainButton(), Qt::LeftButton);
        QVERIFY(review->isReading());
        QTRY_COMPARE(reader.readings.size(), 2);
        // The new reading replaces the typed name, the ticks and the errors. With no errors given,
        // the errors label hides.
        reader.answer(1, {candidate(Suggestion::Kind::tab, "https://weather.example/", "Weather")});
        QTRY_VERIFY(!review->isReading());
        QVERIFY(!review->errorsLabel()->isVisible());
        QCOMPARE(review->nameField()->text(), QStringLiteral("Weather"));
        QCOMPARE(checked(*review), QStringList{"https://weather.example/"});

        // Return creates the project from the draft and closes the window. The new project comes
        // first in projects(), ahead of "Old".
        QTest::keyClick(windows.window(), Qt::Key_Return);
        QTRY_VERIFY(!windows.window());
        QCOMPARE(f.store->projects().front().name, QStringLiteral("Weather"));
        QCOMPARE(f.store->projects().front().links.front().url, QStringLiteral("https://weather.example/"));
    }

    // What the scan could not see is said in one line, and only while it is so.
    void captureReviewNote_data()
    {
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QStringList>("errors");
        // A single note from unsharedFoldersNote, with no errors.
        QTest::newRow("a file manager that shares nothing")
            << QStringList{CaptureContext::unsharedFoldersNote(QStringLiteral("PCManFM"))} << QStringList();
        QTest::newRow("beside an error") << QStringList{CaptureContext::unsharedFoldersNote(QString())}
                                         << QStringList{QStringLiteral(
                                                "Chromium’s open tabs are stored encrypted and can’t be read.")};
        QTest::newRow("a file manager that shares its folders") << QStringList() << QStringList();
    }
    void captureReviewNote()
    {
        QFETCH(QStringList, notes);
        QFETCH(QStringList, errors);
        Fixture f(PersistedState{{makeProject(QStringLiteral("Old"))}, std::nullopt, {}});
        HeldReader reader;
        QuickPanelWindows windows(f.store.get(), f.session, reader.reader());
        windows.showCaptureReview();
        auto *review = qobject_cast<CaptureReviewView *>(windows.screen());
        QVERIFY(review);
        QTRY_COMPARE(reader.readings.size(), 1);
        reader.answer(0, {candidate(Suggestion::Kind::folder, "/srv/work/Atlas", "Atlas")}, errors, notes);
        QTRY_VERIFY(!review->isReading());
        QCOMPARE(review->notesLabel()->isVisible(), !notes.isEmpty());
        // Several notes would be shown one per line. With no notes, the label's text is empty as
        // well as hidden.
        QCOMPARE(review->notesLabel()->text(), notes.join(QLatin1Char('\n')));
        QCOMPARE(review->errorsLabel()->isVisible(), !errors.isEmpty());

        // A scan that sees everything takes the line away again.
        review->scanAgain();
        QTRY_COMPARE(reader.readings.size(), 2);
        reader.answer(1, {candidate(Suggestion::Kind::folder, "/srv/work/Atlas", "Atlas")});
        QTRY_VERIFY(!review->isReading());
        QVERIFY(!review->notesLabel()->isVisible());
    }

    // Typing a name ticks the rows that share a word with it; the user's own ticks stay.
    void captureReviewRenameReticks()
    {
        Fixture f(PersistedState{{makeProject(QStringLiteral("Old"))}, std::nullopt, {}});
        HeldReader reader;
        QuickPanelWindows windows(f.store.get(), f.session, reader.reader());
        windows.showCaptureReview();
        auto *review = qobject_cast<CaptureReviewView *>(windows.screen());
        QVERIFY(review);
        QTRY_COMPARE(reader.readings.size(), 1);
        // Only the folder starts ticked. "Weather report", "Mail" and "Station news" share no word
        // with "Moonbase".
        reader.answer(0, {candidate(Suggestion::Kind::folder, "/srv/work/Moonbase", "Moonbase"),
                          candidate(Suggestion::Kind::tab, "https://weather.example/", "Weather report"),
                          candidate(Suggestion::Kind::tab, "https://mail.example/", "Mail"),
                          candidate(Suggestion::Kind::tab, "https://news.example/", "Station news")});
        QTRY_VERIFY(!review->isReading());
        QCOMPARE(checked(*review), QStringList{"/srv/work/Moonbase"});

        // Clicking near the box's top-left corner hits its indicator and ticks Mail by hand.
        QTest::mouseClick(review->itemBoxes()[2], Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(checked(*review), (QStringList{"/srv/work/Moonbase", "https://mail.example/"}));
        review->nameField()->selectAll();
        // selectAll makes the typed text replace the old name. "Weather station" shares "Weather"
        // with the weather page and "station" with "Station news", so both are ticked, and Mail
        // keeps the user's tick.
        QTest::keyClicks(review->nameField(), QStringLiteral("Weather station"));
        QCOMPARE(checked(*review), (QStringList{"/srv/work/Moonbase", "https://weather.example/",
                                                "https://mail.example/", "https://news.example/"}));
        // Another name takes back only what the last one ticked.
        review->nameField()->selectAll();
        // "Launch" shares no word with any row. The two rows the previous name ticked are
        // unticked, while the folder (ticked by the reading) and Mail (ticked by hand) stay.
        QTest::keyClicks(review->nameField(), QStringLiteral("Launch"));
        QCOMPARE(checked(*review), (QStringList{"/srv/work/Moonbase", "https://mail.example/"}));
        QCOMPARE(review->draft()->name, QStringLiteral("Launch"));

        QTest::keyClick(windows.window(), Qt::Key_Return);
        QTRY_VERIFY(!windows.window());
        const Project &made = f.store->projects().front();
        QCOMPARE(made.name, QStringLiteral("Launch"));
        // The ticked folder and the one ticked page become the project's only folder and link.
        QCOMPARE(made.folders.size(), size_t(1));
        QCOMPARE(made.links.size(), size_t(1));
        QCOMPARE(made.links.front().url, QStringLiteral("https://mail.example/"));
    }

    void captureReviewDropsAnEarlierReading()
    {
        Fixture f(PersistedState{{makeProject(QStringLiteral("Old"))}, std::nullopt, {}});
        HeldReader reader;
        // Built without a window. The reading starts on construction, since readings reaches 1
        // without show().
        CaptureReviewView review(f.store.get(), reader.reader());
        QTRY_COMPARE(reader.readings.size(), 1);
        review.scanAgain();
        QTRY_COMPARE(reader.readings.size(), 2);
        // Reading 0 is answered only after reading 1 has begun.
        reader.answer(0, {candidate(Suggestion::Kind::folder, "/srv/stale", "stale")});
        // 50 ms is ten polls of the held reading, enough for the earlier coroutine to return its
        // answer.
        QTest::qWait(50); // the earlier reading's answer must not end the review's reading
        QVERIFY(review.isReading());
        reader.answer(1, {});
        QTRY_VERIFY(!review.isReading());
        // Nothing open: said so, and nothing can be created.
        QVERIFY(review.itemBoxes().empty());
        // isHidden is used instead of isVisible because this view is never shown, so isVisible
        // would be false either way.
        QVERIFY(!review.emptyLabel()->isHidden());
        QVERIFY(!review.createButton()->isEnabled());
        // Only "Old" remains, so an empty review created nothing.
        QCOMPARE(f.store->projects().size(), size_t(1));
    }

    void oneWindowAtATime()
    {
        Project atlas = makeProject(QStringLiteral("Atlas"));
        Fixture f(PersistedState{{atlas}, atlas.id, {}});
        HeldReader reader;
        QuickPanelWindows windows(f.store.get(), f.session, reader.reader());
        windows.showCaptureReview();
        // A QPointer, so the check below can see that the first window was deleted.
        QPointer<QWidget> first = windows.window();
        windows.showBreakPrompt(atlas);
        // Showing the prompt replaces the review's window rather than adding a second one.
        QTRY_VERIFY(!first);
        QCOMPARE(windows.visibleScreen(), std::optional(QuickPanelPresenter::Screen::breakPrompt));
        // Escape closes the prompt.
        QTest::keyClick(windows.window(), Qt::Key_Escape);
        // Checked without QTRY: Escape leaves no visible screen as soon as it is handled.
        QVERIFY(!windows.visibleScreen());
        // The window's own close button hides it; the next screen replaces it properly.
        windows.showReturn(atlas.id);
        windows.window()->close();
        QVERIFY(!windows.visibleScreen());
        // After close() only hides the window, dismiss() is what clears windows.window().
        windows.dismiss();
        QVERIFY(!windows.window());
    }
};

QTEST_MAIN(TestQuickPanel)
#include "tst_quickpanel.moc"
