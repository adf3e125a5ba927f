// Repeated ids in a loaded library: every project and item keeps its data under an id of its own,
// and no later selection, edit or deletion can reach two of them at once.
#include "store/StoreHarness.h"
#include "store/UniqueIds.h"

#include <QSet>
#include <QTest>

namespace {

FolderItem folder(const QString &name, const QUuid &id)
{
    return FolderItem{id, name, QStringLiteral("/srv/") + name, QStringLiteral("folder.fill")};
}

QSet<QUuid> idsOf(const std::vector<Project> &projects)
{
    QSet<QUuid> ids;
    for (const Project &project : projects)
        ids.insert(project.id);
    return ids;
}

// The projects with their ids (own and items') blanked: what must survive a repair unchanged.
std::vector<Project> withoutIds(std::vector<Project> projects)
{
    for (Project &project : projects) {
        project.id = QUuid();
        for (FolderItem &item : project.folders)
            item.id = QUuid();
        for (LinkItem &item : project.links)
            item.id = QUuid();
    }
    return projects;
}

} // namespace

class TestUniqueIds : public QObject {
    Q_OBJECT

private slots:
    void repairedKeepsFirstAndRenumbersRepeats_data()
    {
        QTest::addColumn<std::vector<Project>>("projects");
        QTest::addColumn<int>("changes");

        const QUuid shared = Uuid::fresh();
        Project a = makeProject(QStringLiteral("A"));
        Project b = makeProject(QStringLiteral("B"));
        Project c = makeProject(QStringLiteral("C"));
        QTest::newRow("all distinct") << std::vector<Project>{a, b, c} << 0;

        b.id = a.id;
        QTest::newRow("two projects share an id") << std::vector<Project>{a, b, c} << 1;
        c.id = a.id;
        QTest::newRow("three projects share an id") << std::vector<Project>{a, b, c} << 2;

        Project folders = makeProject(QStringLiteral("Folders"));
        folders.folders = {folder(QStringLiteral("one"), shared), folder(QStringLiteral("two"), shared),
                           folder(QStringLiteral("three"), Uuid::fresh())};
        QTest::newRow("two folders of a project share an id") << std::vector<Project>{folders} << 1;

        Project other = makeProject(QStringLiteral("Other"));
        other.folders = {folder(QStringLiteral("four"), shared)};
        QTest::newRow("projects may hold items with the same id")
            << std::vector<Project>{makeProject(QStringLiteral("X")), other} << 0;

        Project links = makeProject(QStringLiteral("Links"));
        const LinkItem link{shared,       QStringLiteral("Docs"),   QStringLiteral("https://example.org/"),
                            std::nullopt, QStringLiteral("safari"), std::nullopt};
        links.links = {link, link};
        QTest::newRow("a link saved twice under one id") << std::vector<Project>{links} << 1;
    }
    void repairedKeepsFirstAndRenumbersRepeats()
    {
        QFETCH(std::vector<Project>, projects);
        QFETCH(int, changes);

        const UniqueIds::Result result = UniqueIds::repaired(projects);
        QCOMPARE(result.changes.size(), changes);
        QCOMPARE(result.projects.size(), projects.size());
        // Nothing but ids changes, and the first holder of an id keeps it.
        QCOMPARE(withoutIds(result.projects), withoutIds(projects));
        QCOMPARE(result.projects.front().id, projects.front().id);
        QCOMPARE(idsOf(result.projects).size(), qsizetype(result.projects.size()));
        for (const Project &project : result.projects) {
            QSet<QUuid> folderIds;
            for (const FolderItem &item : project.folders)
                folderIds.insert(item.id);
            QCOMPARE(folderIds.size(), qsizetype(project.folders.size()));
            QSet<QUuid> linkIds;
            for (const LinkItem &item : project.links)
                linkIds.insert(item.id);
            QCOMPARE(linkIds.size(), qsizetype(project.links.size()));
        }
    }

    // Three projects on disk, two of them under one id: each is its own project after the load,
    // the fresh id is saved, and deleting one deletes only that one.
    void storeNeverActsOnTwoProjectsAtOnce()
    {
        StoreHarness harness;
        Project first = makeProject(QStringLiteral("First"), 3000);
        Project twin = makeProject(QStringLiteral("Twin"), 2000);
        twin.id = first.id;
        Project third = makeProject(QStringLiteral("Third"), 1000);
        QVERIFY(harness.writeLibrary(PersistedState{{first, twin, third}, first.id, AppSettings{}}));

        auto store = harness.open();
        QVERIFY(!store->libraryUnavailable());
        QCOMPARE(namesOf(store->projects()), (QStringList{"First", "Twin", "Third"}));
        QCOMPARE(idsOf(store->projects()).size(), 3);
        QCOMPARE(store->projects()[0].id, first.id);
        const QUuid twinID = store->projects()[1].id;

        // The repair is on disk at once, so the new id means the same project next time.
        const std::optional<PersistedState> saved = harness.readLibrary();
        QVERIFY(saved);
        QCOMPARE(saved->projects.size(), size_t(3));
        QCOMPARE(saved->projects[1].id, twinID);

        // An edit reaches one project only.
        QVERIFY(store->updateProject(twinID, [](Project &project) { project.focusNote = QStringLiteral("mine"); }));
        QCOMPARE(findProject(*store, first.id)->focusNote, first.focusNote);
        QCOMPARE(findProject(*store, twinID)->focusNote, QStringLiteral("mine"));

        store->select(twinID);
        QCOMPARE(store->selectedProject()->name, QStringLiteral("Twin"));
        store->deleteSelectedProject();
        QVERIFY(store->flush());
        QCOMPARE(namesOf(store->projects()), (QStringList{"First", "Third"}));
        QCOMPARE(namesOf(harness.readLibrary()->projects), (QStringList{"First", "Third"}));
    }

    // Whatever puts two projects under one id later, a deletion still takes the chosen one only.
    void deletionTakesOneProjectOnly()
    {
        StoreHarness harness;
        Project first = makeProject(QStringLiteral("First"));
        QVERIFY(harness.writeLibrary(PersistedState{{first}, first.id, AppSettings{}}));
        auto store = harness.open();
        Project twin = makeProject(QStringLiteral("Twin"));
        twin.id = first.id;
        store->setProjects({first, twin, makeProject(QStringLiteral("Third"))});
        store->setSelectedProjectID(first.id);

        store->deleteSelectedProject();
        QCOMPARE(namesOf(store->projects()), (QStringList{"Twin", "Third"}));
    }
};

QTEST_GUILESS_MAIN(TestUniqueIds)
#include "tst_uniqueids.moc"
