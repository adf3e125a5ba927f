// Reconnecting a moved project folder: what the preview lists, what it refuses, and the rewrite,
// which must match the preview exactly and never touch files.
#include "repair/FolderRepair.h"
#include "store/StoreHarness.h"
#include "support/FakeSpotReaderHost.h"
#include "windows/SessionError.h"

#include <QtTest>

#include <unistd.h>

namespace {

// A temporary disk: "old" was the project's folder (now gone), "new" is where it lives now.
struct Moved {
    // Everything the fixture creates lives under this temporary folder, which QTemporaryDir
    // deletes when the fixture goes out of scope.
    QTemporaryDir dir;
    // The folder the project was saved at; it is never created, so every path below it reads as
    // missing.
    QString old() const { return dir.path() + QStringLiteral("/app"); }
    QString now() const { return dir.path() + QStringLiteral("/moved/app"); }
    Project project = makeProject(QStringLiteral("App"));
    FolderItem root, nested, sibling;
    DocumentItem present, missing, outside;
    CommandItem build, plain;

    Moved()
    {
        // Only the new place gets a src folder. The nested folder and the build command's working
        // directory therefore have a real target after the move.
        QDir().mkpath(now() + QStringLiteral("/src"));
        // A sibling whose name starts with the same letters as the old root. It exists on disk, so
        // it never counts as missing. Its paths must be left alone, because a plain prefix match
        // would wrongly catch it.
        QDir().mkpath(dir.path() + QStringLiteral("/app-old"));
        // offer.pdf exists at the new place and pricing.ods does not. This gives the preview one
        // document with a target on disk and one without.
        StoreHarness::write(now() + QStringLiteral("/offer.pdf"), "pdf");
        root = {Uuid::fresh(), QStringLiteral("App"), old(), QStringLiteral("folder")};
        // The trailing slash is deliberate: the preview expects the rewritten path without it, so
        // saved paths must be cleaned before being compared.
        nested = {Uuid::fresh(), QStringLiteral("Sources"), old() + QStringLiteral("/src/"), QStringLiteral("folder")};
        sibling = {Uuid::fresh(), QStringLiteral("Old"), dir.path() + QStringLiteral("/app-old"),
                   QStringLiteral("folder")};
        present = {Uuid::fresh(), QStringLiteral("Offer"), old() + QStringLiteral("/offer.pdf"), 0, std::nullopt};
        missing = {Uuid::fresh(), QStringLiteral("Pricing"), old() + QStringLiteral("/pricing.ods"), 0, std::nullopt};
        // Not below the old root, so neither the preview nor the rewrite may touch it.
        outside = {Uuid::fresh(), QStringLiteral("Other"), QStringLiteral("/elsewhere/x.pdf"), 0, std::nullopt};
        build = {Uuid::fresh(), QStringLiteral("Build"), QStringLiteral("make"), old() + QStringLiteral("/src"), false,
                 std::nullopt};
        // No working directory, so this command produces no change.
        plain = {Uuid::fresh(), QStringLiteral("Clock"), QStringLiteral("date"), std::nullopt, false, std::nullopt};
        // This order matters. The preview lists nested before root, the refusal tests treat index
        // 1 as root, and the saved-path checks read folders by index.
        project.folders = {nested, root, sibling};
        project.documents = {present, missing, outside};
        // plain sits at index 0 and build at index 1; the saved-path checks depend on this order.
        project.commands = {plain, build};
    }
};

} // namespace

// Each *_data slot feeds the test slot of the same name with one row per case.
class TestFolderRepair : public QObject {
    Q_OBJECT

private slots:
    void insideTest_data();
    void insideTest();
    void previewListsEveryRewrittenPath();
    void refusals_data();
    void refusals();
    void unreadableDestinationIsRefused();
    void missingFolders();
    void reconnectRewritesEverySavedPath();
    void reconnectRefusesAChangedShelfOrDisk_data();
    void reconnectRefusesAChangedShelfOrDisk();
};

void TestFolderRepair::insideTest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("relative"); // "-" for not inside
    // A relative part of "" means the path is the root itself, which is different from "-" (not
    // inside at all). For example, "/w//app/./src/../lib/" cleans to "/w/app/lib" and yields
    // "lib".
    QTest::newRow("the root itself") << "/w/app"
                                     << "/w/app/"
                                     << "";
    QTest::newRow("below") << "/w/app/src/main.c"
                           << "/w/app"
                           << "src/main.c";
    QTest::newRow("unclean paths") << "/w//app/./src/../lib/"
                                   << "/w/app"
                                   << "lib";
    QTest::newRow("same letters, sibling") << "/w/app-old/x"
                                           << "/w/app"
                                           << "-";
    QTest::newRow("above") << "/w"
                           << "/w/app"
                           << "-";
    QTest::newRow("root folder holds nothing") << "/etc/hosts"
                                               << "/"
                                               << "-";
    QTest::newRow("relative path") << "w/app/x"
                                   << "/w/app"
                                   << "-";
    QTest::newRow("relative root") << "/w/app/x"
                                   << "w/app"
                                   << "-";
}

void TestFolderRepair::insideTest()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(QString, relative);
    // relativePart returns an empty optional when the path is not inside the root.
    const auto found = FolderRepair::relativePart(path, root);
    if (relative == QLatin1String("-"))
        QVERIFY(!found);
    else
        QCOMPARE(found, std::optional<QString>(relative));
}

void TestFolderRepair::previewListsEveryRewrittenPath()
{
    Moved m;
    // The destination is given with a trailing slash, yet repair.destination must equal m.now()
    // without it.
    const auto outcome = FolderRepair::plan(m.project, m.root, m.now() + QStringLiteral("/"));
    // On failure, the refusal text carried by the variant is printed as the message.
    QVERIFY2(std::holds_alternative<FolderRepair>(outcome),
             qPrintable(std::get_if<QString>(&outcome) ? *std::get_if<QString>(&outcome) : QString()));
    const FolderRepair repair = std::get<FolderRepair>(outcome);
    QCOMPARE(repair.destination, m.now());
    QCOMPARE(repair.oldRoot, m.old());
    using K = FolderRepair::Kind;
    // Folders come first in shelf order, then documents, then working directories. The last field
    // shows whether the target exists: Pricing is listed with false. The sibling folder, the
    // outside document and the plain command produce no entries.
    const std::vector<FolderRepair::Change> expected{
        {m.nested.id, K::folder, QStringLiteral("Sources"), m.nested.path, m.now() + QStringLiteral("/src"), true},
        {m.root.id, K::folder, QStringLiteral("App"), m.old(), m.now(), true},
        {m.present.id, K::document, QStringLiteral("Offer"), m.present.path, m.now() + QStringLiteral("/offer.pdf"),
         true},
        {m.missing.id, K::document, QStringLiteral("Pricing"), m.missing.path, m.now() + QStringLiteral("/pricing.ods"),
         false},
        {m.build.id, K::workingDirectory, QStringLiteral("Build"), *m.build.workingDirectory,
         m.now() + QStringLiteral("/src"), true},
    };
    // The whole vector is compared, so both the order and any extra entry count.
    QCOMPARE(repair.changes, expected);
}

void TestFolderRepair::refusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    // Six of the refusals share one message. Only a folder that has left the shelf gets the
    // changed message.
    const QString unusable = FolderRepair::unusableMessage();
    QTest::newRow("old folder still exists") << "old-exists" << unusable;
    QTest::newRow("destination is the root folder") << "dest-root" << unusable;
    QTest::newRow("destination missing") << "dest-missing" << unusable;
    QTest::newRow("destination is a file") << "dest-file" << unusable;
    QTest::newRow("destination equals the old place") << "dest-equal" << unusable;
    QTest::newRow("folder saved with a relative path") << "relative-folder" << unusable;
    QTest::newRow("folder no longer on the shelf") << "not-on-shelf" << FolderRepair::changedMessage();
}

void TestFolderRepair::refusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    Moved m;
    // Local copies, so each row edits its own project and folder and leaves the fixture as built.
    Project project = m.project;
    FolderItem folder = m.root;
    QString destination = m.now();
    if (setup == QLatin1String("old-exists"))
        QVERIFY(QDir().mkpath(m.old()));
    else if (setup == QLatin1String("dest-root"))
        destination = QStringLiteral("/");
    else if (setup == QLatin1String("dest-missing"))
        destination = m.dir.path() + QStringLiteral("/nowhere");
    else if (setup == QLatin1String("dest-file"))
        destination = m.now() + QStringLiteral("/offer.pdf");
    else if (setup == QLatin1String("dest-equal"))
        destination = m.old();
    else if (setup == QLatin1String("relative-folder")) {
        // The shelf entry is updated together with the folder passed in, so the folder is still
        // found on the shelf. Only the relative-path rule is tested here.
        folder.path = QStringLiteral("relative/app");
        project.folders[1] = folder;
    } else if (setup == QLatin1String("not-on-shelf"))
        project.folders.erase(project.folders.begin() + 1);
    const auto outcome = FolderRepair::plan(project, folder, destination);
    QVERIFY(std::holds_alternative<QString>(outcome));
    QCOMPARE(std::get<QString>(outcome), message);
}

void TestFolderRepair::unreadableDestinationIsRefused()
{
    // A superuser ignores the permission bits, so the refusal could not happen.
    if (geteuid() == 0)
        QSKIP("the superuser can read every folder");
    Moved m;
    // Write-only leaves no read or execute bit, so the folder cannot be listed or entered.
    QVERIFY(QFile::setPermissions(m.now(), QFileDevice::WriteOwner));
    const auto outcome = FolderRepair::plan(m.project, m.root, m.now());
    // Permissions are restored before any check, because a failing QVERIFY returns early and
    // QTemporaryDir must still be able to remove the folder.
    QFile::setPermissions(m.now(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(std::holds_alternative<QString>(outcome));
    // The match includes the typographic apostrophe, so the message must use exactly that
    // character.
    QVERIFY(std::get<QString>(outcome).contains(QStringLiteral("can’t open the chosen folder")));
}

void TestFolderRepair::missingFolders()
{
    Moved m;
    // Only nested and root are reported, in shelf order. The sibling exists on disk.
    const auto missing = FolderRepair::missingFolders(m.project);
    QCOMPARE(missing, (std::vector<FolderItem>{m.nested, m.root}));
}

void TestFolderRepair::reconnectRewritesEverySavedPath()
{
    Moved m;
    // A window tied to the repaired folder is expected to be dropped, while the one tied to the
    // outside document stays.
    ManagedWindow rootWindow{m.root.id, WindowHost::fileManager, QStringLiteral("1"), 0, true, std::nullopt};
    ManagedWindow otherWindow{m.outside.id, WindowHost::viewer, QStringLiteral("2"), 0, true, std::nullopt};
    m.project.continuity = Continuity{};
    m.project.continuity->windows = {rootWindow, otherWindow};
    // Only the first history reference lies under the old root. The app-old reference guards
    // against prefix matching.
    m.project.documentHistory =
        std::vector<DocumentVisit>{{Uuid::fresh(),
                                    10,
                                    DocumentVisit::Source::windows,
                                    {{QStringLiteral("offer.pdf"), m.old() + QStringLiteral("/offer.pdf")},
                                     {QStringLiteral("x"), QStringLiteral("/elsewhere/x.pdf")},
                                     {QStringLiteral("sib"), m.dir.path() + QStringLiteral("/app-old/sib.pdf")}}}};
    StoreHarness harness;
    // The library is written to disk first, so reading it back after reconnect shows that the
    // rewrite was saved at once.
    harness.writeLibrary(PersistedState{{m.project}, std::nullopt, AppSettings{}});
    auto store = harness.open();
    FakeSpotReaderHost readers;
    // After reconnect, only the reader for the outside document remains. The reader for the
    // document whose path moved is closed.
    readers.open = {{m.project.id, m.present.id}, {m.project.id, m.outside.id}};
    const auto repair = std::get<FolderRepair>(FolderRepair::plan(m.project, m.root, m.now()));
    // Recorded so the test can check that reconnect bumps the scan generation by exactly one.
    const int generation = store->scanGeneration();
    bool forgot = false;

    FolderRepair::reconnect(*store, repair, &readers, [&] { forgot = true; });

    QVERIFY(forgot);
    QCOMPARE(store->scanGeneration(), generation + 1);
    QCOMPARE(readers.open, (std::set<FakeSpotReaderHost::Key>{{m.project.id, m.outside.id}}));
    // Written at once.
    const auto saved = harness.readLibrary();
    QVERIFY(saved);
    const Project &p = saved->projects.at(0);
    // Indexes follow the order set in the fixture's constructor.
    QCOMPARE(p.folders[0].path, m.now() + QStringLiteral("/src"));
    QCOMPARE(p.folders[1].path, m.now());
    QCOMPARE(p.folders[2].path, m.sibling.path);
    QCOMPARE(p.documents[0].path, m.now() + QStringLiteral("/offer.pdf"));
    QCOMPARE(p.documents[1].path, m.now() + QStringLiteral("/pricing.ods")); // rewritten though still missing
    QCOMPARE(p.documents[2].path, m.outside.path);
    // The plain command had no working directory and must still have none.
    QCOMPARE(p.commands[0].workingDirectory, std::nullopt);
    QCOMPARE(p.commands[1].workingDirectory, std::optional<QString>(m.now() + QStringLiteral("/src")));
    QCOMPARE(p.continuity->windows, std::vector<ManagedWindow>{otherWindow});
    const auto &documents = p.documentHistory->at(0).documents;
    QCOMPARE(documents[0], (DocumentReference{QStringLiteral("offer.pdf"), m.now() + QStringLiteral("/offer.pdf")}));
    QCOMPARE(documents[1].path, QStringLiteral("/elsewhere/x.pdf"));
    QCOMPARE(documents[2].path, m.dir.path() + QStringLiteral("/app-old/sib.pdf"));
    // Only saved paths moved: the disk is as it was.
    QVERIFY(QFileInfo::exists(m.now() + QStringLiteral("/offer.pdf")));
    QVERIFY(!QFileInfo::exists(m.old()));
}

void TestFolderRepair::reconnectRefusesAChangedShelfOrDisk_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("document deleted from the shelf") << "delete-document";
    QTest::newRow("a missing file appeared") << "file-appeared";
    QTest::newRow("resume in progress") << "restoring";
    QTest::newRow("project deleted") << "delete-project";
}

// Each row changes the store or the disk after planning. reconnect must then throw SessionError
// with the changed message, leave the projects untouched and never call the callback.
void TestFolderRepair::reconnectRefusesAChangedShelfOrDisk()
{
    QFETCH(QString, change);
    Moved m;
    StoreHarness harness;
    harness.writeLibrary(PersistedState{{m.project}, std::nullopt, AppSettings{}});
    auto store = harness.open();
    // The plan is made before the change below, so it describes a state that no longer holds.
    const auto repair = std::get<FolderRepair>(FolderRepair::plan(m.project, m.root, m.now()));
    if (change == QLatin1String("delete-document"))
        store->updateProject(m.project.id, [](Project &p) { p.documents.erase(p.documents.begin() + 1); });
    else if (change == QLatin1String("file-appeared"))
        QVERIFY(StoreHarness::write(m.now() + QStringLiteral("/pricing.ods"), "ods"));
    else if (change == QLatin1String("restoring"))
        store->setIsRestoring(true);
    else if (change == QLatin1String("delete-project"))
        store->setProjects({});
    // Snapshot taken so the test can show that nothing was written.
    const std::vector<Project> before = store->projects();
    bool forgot = false;
    try {
        // A null reader host is passed; these rows never get as far as closing readers.
        FolderRepair::reconnect(*store, repair, nullptr, [&] { forgot = true; });
        // Reached only if reconnect returned without throwing.
        QFAIL("the changed plan was applied");
    } catch (const SessionError &error) {
        QCOMPARE(error.description(), FolderRepair::changedMessage());
    }
    QCOMPARE(store->projects(), before);
    QVERIFY(!forgot);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestFolderRepair)
#include "tst_folderrepair.moc"
