// The find-again sheet over a real store: what it lists, its empty states, the switches, clearing,
// and opening a result of another project through the shelf.
#include "history/DocumentHistory.h"
#include "session/SessionController.h"
#include "store/StoreHarness.h"
#include "ui/history/FindAgainView.h"
#include "ui/main/RootView.h"
#include "ui/main/SidebarView.h"
#include "ui/widgets/EmptyShelfView.h"
#include "ui/widgets/ToggleSwitch.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

struct Fixture {
    StoreHarness harness;
    QTemporaryDir disk;
    std::unique_ptr<AppStore> store;
    SessionController *session = nullptr;
    DocumentHistory *history = nullptr;
    std::unique_ptr<FindAgainView> view;
    QUuid p, q;

    // With history, Pricing gets an observed visit from two hours ago whose two files exist, and
    // Launch gets a shelf visit from one minute ago whose file is missing; both are stored in the
    // projects before the library is written.
    explicit Fixture(bool withHistory)
    {
        Project first = makeProject(QStringLiteral("Pricing"));
        Project second = makeProject(QStringLiteral("Launch"));
        p = first.id;
        q = second.id;
        if (withHistory) {
            StoreHarness::write(path(QStringLiteral("offer.pdf")), "pdf");
            StoreHarness::write(path(QStringLiteral("pricing.ods")), "ods");
            // deleted.pdf is never written: its row cannot open.
            DocumentHistory::storeVisit(first,
                                        {Uuid::fresh(),
                                         Time::now() - 7200,
                                         DocumentVisit::Source::windows,
                                         {{QStringLiteral("offer.pdf"), path(QStringLiteral("offer.pdf"))},
                                          {QStringLiteral("pricing.ods"), path(QStringLiteral("pricing.ods"))}}});
            DocumentHistory::storeVisit(second,
                                        {Uuid::fresh(),
                                         Time::now() - 60,
                                         DocumentVisit::Source::shelf,
                                         {{QStringLiteral("deleted.pdf"), path(QStringLiteral("deleted.pdf"))}}});
        }
        harness.writeLibrary(PersistedState{{first, second}, first.id, AppSettings{}});
        store = harness.open();
        session = new SessionController(store.get(), nullptr);
        history = new DocumentHistory(store.get(), nullptr, nullptr, store.get());
        // Shelf opens made through the session reach the history; the cross-project open test
        // relies on this.
        QObject::connect(session, &SessionController::shelfDocumentOpened, history, &DocumentHistory::recordShelfOpen);
        view = std::make_unique<FindAgainView>(store.get(), session, history);
    }
    QString path(const QString &name) const { return disk.path() + QLatin1Char('/') + name; }
    // Lists results as "project:document", in the order the view shows them.
    QStringList shown() const
    {
        QStringList names;
        for (const HistoryMatch &match : view->results())
            names.append(match.projectName + QLatin1Char(':') + match.document.name);
        return names;
    }
};

} // namespace

class TestFindAgainView : public QObject {
    Q_OBJECT

private slots:
    void emptyStates();
    void listsNewestFirstAndMarksMissingFiles();
    void switchesChangeTheSettings();
    void clearingEmptiesTheList();
    void openingAResultOfAnotherProject();
    void sidebarButtonAndShortcutOpenTheSheet();
};

void TestFindAgainView::emptyStates()
{
    Fixture fixture(false);
    QVERIFY(fixture.view->results().empty());
    QVERIFY(!fixture.view->emptyState()->isHidden());
    QCOMPARE(fixture.view->emptyState()->titleLabel()->text(), QStringLiteral("No document history yet"));
    Fixture filled(true);
    // With history present, a word that matches nothing shows the no-match state, not the
    // no-history one.
    filled.view->questionField()->setText(QStringLiteral("invoice"));
    QVERIFY(filled.view->results().empty());
    QCOMPARE(filled.view->emptyState()->titleLabel()->text(), QStringLiteral("No matching documents"));
    QCOMPARE(filled.view->emptyState()->messageLabel()->text(),
             QStringLiteral("Try a file type, a word from the name, or another day."));
}

void TestFindAgainView::listsNewestFirstAndMarksMissingFiles()
{
    Fixture fixture(true);
    // Launch comes first because its visit is a minute old against two hours, so row 0 is the
    // missing deleted.pdf.
    QCOMPARE(fixture.shown(), (QStringList{"Launch:deleted.pdf", "Pricing:offer.pdf", "Pricing:pricing.ods"}));
    QVERIFY(fixture.view->emptyState()->isHidden());
    QCOMPARE(fixture.view->openButton(0)->text(), QStringLiteral("Unavailable"));
    QVERIFY(!fixture.view->openButton(0)->isEnabled());
    QCOMPARE(fixture.view->openButton(1)->text(), QStringLiteral("Open"));
    QVERIFY(fixture.view->openButton(1)->isEnabled());
    // The row tells what was open alongside.
    QList<QLabel *> labels = fixture.view->findChildren<QLabel *>();
    // Documents from the same visit are named on each other's rows.
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [](QLabel *l) { return l->text() == QStringLiteral("Open alongside pricing.ods"); }));

    fixture.view->questionField()->setText(QStringLiteral("pdf with pricing"));
    // Only offer.pdf meets both the file type and the word; pricing.ods is not a pdf.
    QCOMPARE(fixture.shown(), QStringList{"Pricing:offer.pdf"});
    // A resume in progress disables opening.
    fixture.store->setIsRestoring(true);
    QVERIFY(!fixture.view->openButton(0)->isEnabled());
}

void TestFindAgainView::switchesChangeTheSettings()
{
    Fixture fixture(true);
    QVERIFY(fixture.view->rememberSwitch()->isChecked());
    QVERIFY(!fixture.view->observeSwitch()->isChecked());
    const int generation = fixture.store->scanGeneration();
    fixture.view->observeSwitch()->click();
    QCOMPARE(fixture.store->settings().observeDocumentWindows, std::optional<bool>(true));
    // Switching observation on also raises the scan generation by one.
    QCOMPARE(fixture.store->scanGeneration(), generation + 1);
    fixture.history->recordShelfOpen(
        DocumentItem{Uuid::fresh(), QStringLiteral("a"), QStringLiteral("/a.pdf"), 0, std::nullopt}, fixture.p,
        Time::now());
    QVERIFY(fixture.history->shelfSession());
    // With a shelf session running, switching history off must end it and disable the observe
    // switch.
    fixture.view->rememberSwitch()->click();
    QCOMPARE(fixture.store->settings().documentHistoryEnabled, std::optional<bool>(false));
    QVERIFY(!fixture.view->observeSwitch()->isEnabled());
    QVERIFY(!fixture.history->shelfSession());
}

void TestFindAgainView::clearingEmptiesTheList()
{
    Fixture fixture(true);
    QVERIFY(!fixture.view->results().empty());
    fixture.history->clearDocumentHistory();
    QVERIFY(fixture.view->results().empty());
    QCOMPARE(fixture.view->emptyState()->titleLabel()->text(), QStringLiteral("No document history yet"));
    // And it stays cleared after a restart.
    fixture.store.reset();
    auto reopened = fixture.harness.open();
    for (const Project &project : reopened->projects())
        QVERIFY(!project.documentHistory);
}

void TestFindAgainView::openingAResultOfAnotherProject()
{
    Fixture fixture(true);
    // With Launch selected, offer.pdf belongs to a project that is not selected.
    fixture.store->select(fixture.q);
    fixture.view->questionField()->setText(QStringLiteral("offer"));
    QCOMPARE(fixture.view->results().size(), size_t(1));
    fixture.view->openButton(0)->click();
    QCOMPARE(fixture.store->selectedProjectID(), std::optional<QUuid>(fixture.p));
    // Files are opened asynchronously, so the check waits for the workspace to record the file.
    QTRY_COMPARE(fixture.harness.workspace.openedFiles, QStringList{fixture.path(QStringLiteral("offer.pdf"))});
    // Not saved on that shelf, yet opened and remembered as a shelf visit of that project.
    const Project project = *findProject(*fixture.store, fixture.p);
    QVERIFY(project.documents.empty());
    // The newest visit of Pricing is a shelf visit, recorded through the connected
    // shelfDocumentOpened signal.
    QTRY_VERIFY(findProject(*fixture.store, fixture.p)->documentHistory->front().source ==
                DocumentVisit::Source::shelf);
    QCOMPARE(findProject(*fixture.store, fixture.p)->documentHistory->front().documents.front().path,
             fixture.path(QStringLiteral("offer.pdf")));
}

void TestFindAgainView::sidebarButtonAndShortcutOpenTheSheet()
{
    Fixture fixture(true);
    RootView root(fixture.store.get(), fixture.session);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    root.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&root));
    // The window has to be active for Ctrl+Shift+F to reach it.
    QTest::keyClick(&root, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(root.findAgainSheet());
    root.findAgainSheet()->close();
    QTRY_VERIFY(!root.findAgainSheet());

    root.sidebar()->findAgainButton()->click();
    auto *sheet = qobject_cast<FindAgainView *>(root.findAgainSheet());
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    // The sheet opened from the sidebar lists the same three results as the list test.
    QCOMPARE(sheet->results().size(), size_t(3));
}

QTEST_MAIN(TestFindAgainView)
#include "tst_findagainview.moc"
