// As a user would meet it on a private X server: with a project active whose folder holds
// pricing.ods and offer.pdf, a PDF viewer (keeps its file open) and a text editor (only writes the
// recent-files list) show them; one observation pass records both in one visit, the question
// "pdf with pricing today" finds the PDF, and after the folder moves a reconnect rewrites every
// saved path, history included.
#include "history/DocumentHistory.h"
#include "history/HistoryQuery.h"
#include "library/LibraryFile.h"
#include "platform/linux/OpenDocumentObserver.h"
#include "repair/FolderRepair.h"
#include "store/AppStore.h"
#include "support/PrivateDesktop.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTest>

class TestObservedVisits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void documentsOpenInRealProgramsFormOneVisit();

private:
    PrivateDesktop m_desktop;
    bool m_ready = false;
};

void TestObservedVisits::initTestCase()
{
    PRIVATE_DESKTOP_START(m_desktop, "zathura", "mousepad");
    m_ready = true;
}

void TestObservedVisits::cleanupTestCase()
{
    if (m_ready)
        m_desktop.shutDown();
}

void TestObservedVisits::documentsOpenInRealProgramsFormOneVisit()
{
    QTemporaryDir disk;
    const QString folder = disk.path() + QStringLiteral("/Offer 2026");
    QVERIFY(QDir().mkpath(folder));
    {
        QPdfWriter pdf(folder + QStringLiteral("/offer.pdf"));
        QPainter painter(&pdf);
        painter.drawText(100, 100, QStringLiteral("Offer"));
    }
    {
        // The editor opens it as text; the name is what the history goes by.
        QFile sheet(folder + QStringLiteral("/pricing.ods"));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        sheet.write("item,price\nshelf,12\n");
    }

    Project project;
    project.name = QStringLiteral("Offer");
    project.symbol = QStringLiteral("folder.fill");
    const FolderItem root{Uuid::fresh(), QStringLiteral("Offer 2026"), folder, QStringLiteral("folder")};
    project.folders = {root};
    project.continuity = Continuity{};
    project.continuity->active = true;
    AppSettings settings;
    settings.observeDocumentWindows = true;
    QTemporaryDir libraryDir;
    const QString library = libraryDir.path() + QStringLiteral("/shelf.json");
    {
        QFile file(library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(LibraryFile::encode(PersistedState{{project}, project.id, settings}));
    }
    AppStore store(library, AppStore::Services{});
    QCOMPARE(store.activeID(), std::optional<QUuid>(project.id));

    // The observer's first pass looks back one interval, so the editor's recent entry is seen.
    auto observer = std::make_shared<LinuxOpenDocumentObserver>();
    DocumentHistory history(&store, observer, nullptr);

    m_desktop.spawn({QStringLiteral("zathura"), folder + QStringLiteral("/offer.pdf")});
    m_desktop.spawn({QStringLiteral("mousepad"), folder + QStringLiteral("/pricing.ods")});
    const QString recent =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/recently-used.xbel");
    // Both programs are up: the viewer's window holds the PDF, the editor wrote its entry.
    QVERIFY(eventually(
        [&] {
            return LinuxOpenDocumentObserver::documentsOfProcesses(observer->windowProcesses())
                       .contains(folder + QStringLiteral("/offer.pdf")) &&
                   QFile(recent).exists();
        },
        30000));

    history.observeDocuments();
    QVERIFY(eventually([&] { return !history.isObserving(); }));
    const Project after = store.projects().at(0);
    QVERIFY(after.documentHistory);
    QCOMPARE(after.documentHistory->size(), size_t(1));
    const std::vector<DocumentReference> both{{QStringLiteral("offer.pdf"), folder + QStringLiteral("/offer.pdf")},
                                              {QStringLiteral("pricing.ods"), folder + QStringLiteral("/pricing.ods")}};
    QCOMPARE(after.documentHistory->at(0).documents, both);

    const auto found =
        HistoryQuery::parse(QStringLiteral("pdf with pricing today"), Time::now(), QTimeZone::systemTimeZone())
            .results(store.projects());
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found[0].document.name, QStringLiteral("offer.pdf"));

    // The folder moves; the shelf lists it as missing and a reconnect follows it.
    const QString moved = disk.path() + QStringLiteral("/Archive/Offer 2026");
    QVERIFY(QDir().mkpath(disk.path() + QStringLiteral("/Archive")));
    QVERIFY(QDir().rename(folder, moved));
    QCOMPARE(FolderRepair::missingFolders(store.projects().at(0)), std::vector<FolderItem>{root});
    const auto plan = FolderRepair::plan(store.projects().at(0), root, moved);
    QVERIFY(std::holds_alternative<FolderRepair>(plan));
    FolderRepair::reconnect(store, std::get<FolderRepair>(plan), nullptr, [&] { history.forgetShelfSession(); });
    const Project repaired = store.projects().at(0);
    QCOMPARE(repaired.folders.at(0).path, moved);
    QCOMPARE(repaired.documentHistory->at(0).documents.at(0).path, moved + QStringLiteral("/offer.pdf"));
    QCOMPARE(repaired.documentHistory->at(0).documents.at(1).path, moved + QStringLiteral("/pricing.ods"));
    QVERIFY(FolderRepair::missingFolders(repaired).empty());
}

QTEST_MAIN(TestObservedVisits)
#include "tst_observedvisits.moc"
