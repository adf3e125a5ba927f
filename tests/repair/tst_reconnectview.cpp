// The repair section and reconnect sheet over a real store: missing folders listed, a refused
// location, the preview, a shelf edited between preview and confirmation, and the reconnect.
#include "store/StoreHarness.h"
#include "ui/repair/RepairShelfView.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

class TestReconnectView : public QObject {
    Q_OBJECT

private slots:
    void previewRefusalAndReconnect();
};

void TestReconnectView::previewRefusalAndReconnect()
{
    QTemporaryDir disk;
    const QString old = disk.path() + QStringLiteral("/app");
    const QString moved = disk.path() + QStringLiteral("/moved");
    QVERIFY(QDir().mkpath(moved));
    QVERIFY(StoreHarness::write(moved + QStringLiteral("/offer.pdf"), "pdf"));
    Project project = makeProject(QStringLiteral("App"));
    const FolderItem root{Uuid::fresh(), QStringLiteral("App"), old, QStringLiteral("folder")};
    const FolderItem present{Uuid::fresh(), QStringLiteral("Here"), disk.path(), QStringLiteral("folder")};
    project.folders = {present, root};
    project.documents = {{Uuid::fresh(), QStringLiteral("Offer"), old + QStringLiteral("/offer.pdf"), 0, std::nullopt},
                         {Uuid::fresh(), QStringLiteral("Sheet"), old + QStringLiteral("/sheet.ods"), 0, std::nullopt}};
    StoreHarness harness;
    harness.writeLibrary(PersistedState{{project}, project.id, AppSettings{}});
    auto store = harness.open();

    RepairShelfView repair(store.get());
    QCOMPARE(repair.missing(), std::vector<FolderItem>{root});
    QVERIFY(!repair.isHidden());

    ReconnectView *sheet = repair.openReconnect(root);
    QVERIFY(sheet);
    QCOMPARE(sheet->chooseButton()->text(), QStringLiteral("Choose New Location…"));
    QVERIFY(!sheet->reconnectButton()->isEnabled());

    sheet->choose(QStringLiteral("/"));
    QVERIFY(!sheet->plan());
    QCOMPARE(sheet->messageLabel()->text(), FolderRepair::unusableMessage());

    sheet->choose(moved);
    QVERIFY(sheet->plan());
    QVERIFY(sheet->messageLabel()->text().isEmpty());
    QCOMPARE(sheet->chooseButton()->text(), QStringLiteral("Choose Another Folder…"));
    QVERIFY(sheet->reconnectButton()->isEnabled());
    const QList<QLabel *> labels = sheet->findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [](QLabel *l) { return l->text() == QStringLiteral("1 saved document found"); }));
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [](QLabel *l) { return l->text() == QStringLiteral("Still missing"); }));

    // The shelf changes before the user confirms: refused, and the preview is dropped.
    store->updateProject(project.id, [](Project &p) { p.documents.pop_back(); });
    sheet->reconnectButton()->click();
    QCOMPARE(sheet->messageLabel()->text(), FolderRepair::changedMessage());
    QVERIFY(!sheet->plan());
    QCOMPARE(findProject(*store, project.id)->folders[1].path, old);

    sheet->choose(moved);
    QSignalSpy closed(sheet, &QDialog::accepted);
    sheet->reconnectButton()->click();
    QCOMPARE(closed.count(), 1);
    const Project after = *findProject(*store, project.id);
    QCOMPARE(after.folders[1].path, moved);
    QCOMPARE(after.documents[0].path, moved + QStringLiteral("/offer.pdf"));
    // Nothing is missing any more: the section hides itself.
    QVERIFY(repair.missing().empty());
    QVERIFY(repair.isHidden());
}

QTEST_MAIN(TestReconnectView)
#include "tst_reconnectview.moc"
