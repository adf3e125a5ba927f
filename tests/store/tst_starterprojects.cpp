// The starter projects of a first start and the fix that marks their links as not opening on resume.
#include "store/AppStore.h"
#include "store/StarterProjects.h"

#include <QDir>
#include <QTest>

namespace {
// Returns the first starter whose subtitle equals the argument, by reference into the vector
// samples() returns, so the subtitle must belong to a starter, and the reference lasts as long as
// that vector does.
const Project &starterWithSubtitle(const QString &subtitle)
{
    const std::vector<Project> &starters = StarterProjects::samples();
    return *std::find_if(starters.begin(), starters.end(),
                         [&](const Project &project) { return project.subtitle == subtitle; });
}

// A link as an older library stored it: no open-on-resume flag.
LinkItem unflagged(LinkItem link)
{
    // A fresh id means a migration can only recognise this link by its other fields, never by the
    // id it had as a starter.
    link.id = Uuid::fresh();
    // An empty optional stands for the flag an older library never wrote, which is the state
    // migrateTabs is expected to fill in.
    link.openOnResume = std::nullopt;
    return link;
}
} // namespace

class TestStarterProjects : public QObject {
    Q_OBJECT

private slots:
    void builtOncePerRun();
    void linksMatchTheMigrationKeys();
    void migrateStarterTabs_data();
    void migrateStarterTabs();
};

void TestStarterProjects::builtOncePerRun()
{
    const std::vector<Project> first = StarterProjects::samples();
    // The pause makes a second build produce different ids and timestamps, so equality with the
    // first result shows samples() returns the same stored build.
    QTest::qWait(5); // a second build now would differ in its ids and dates
    QCOMPARE(StarterProjects::samples(), first);
    QCOMPARE(first.size(), size_t(3));
    QSet<QUuid> ids;
    for (const Project &project : first) {
        ids.insert(project.id);
        for (const LinkItem &link : project.links)
            ids.insert(link.id);
        for (const FolderItem &folder : project.folders)
            ids.insert(folder.id);
    }
    // Three projects, three links and four folders: ten ids in the set only if none repeats,
    // across kinds as well as within them.
    QCOMPARE(ids.size(), qsizetype(3 + 3 + 4)); // projects, links, folders: all distinct
    // Made in list order, each later than the one before.
    QVERIFY(first[0].lastOpened < first[1].lastOpened);
    QVERIFY(first[1].lastOpened < first[2].lastOpened);
    QVERIFY(first[0].clips.front().capturedAt < first[0].lastOpened - 1399);
    QVERIFY(first[0].snapshots.front().createdAt < first[0].lastOpened - 7199);
    // Folder paths are built under the current user's home directory, so the expected values are
    // built the same way.
    const QString home = QDir::homePath();
    QCOMPARE(first[0].folders[1].path, home + QStringLiteral("/Documents/Design"));
    QCOMPARE(first[2].folders[0].path, home + QStringLiteral("/Movies"));
}

void TestStarterProjects::linksMatchTheMigrationKeys()
{
    // Every starter link stored without the flag comes back with it cleared.
    for (const Project &starter : StarterProjects::samples()) {
        // A changed project id and name show that matching against a starter ignores both.
        Project stored = starter;
        stored.id = Uuid::fresh();
        stored.name = QStringLiteral("Renamed by the user");
        for (LinkItem &link : stored.links)
            link = unflagged(link);
        const Project migrated = StarterProjects::migrateTabs(stored);
        QCOMPARE(migrated.links.size(), starter.links.size());
        for (const LinkItem &link : migrated.links)
            QCOMPARE(link.openOnResume, std::optional(false));
    }
}

void TestStarterProjects::migrateStarterTabs_data()
{
    // Each row gives a stored project and, per link in order, the flag migrateTabs must leave on
    // it.
    QTest::addColumn<Project>("stored");
    QTest::addColumn<std::vector<std::optional<bool>>>("expected");

    const Project &atlas = starterWithSubtitle(QStringLiteral("Identity & launch"));
    const Project &corvane = starterWithSubtitle(QStringLiteral("Linux desktop build"));
    const LinkItem board = unflagged(atlas.links[0]);
    // A link of the user's own that matches no starter link, so its unset flag must stay unset.
    const LinkItem own{Uuid::fresh(), QStringLiteral("Brief"), QStringLiteral("https://brief.example/"),
                       std::nullopt,  QStringLiteral("doc"),   std::nullopt};

    Project project = atlas;
    project.links = {board, own};
    QTest::newRow("starter link without flag") << project << std::vector<std::optional<bool>>{false, std::nullopt};

    project = atlas;
    LinkItem edited = board;
    edited.title = QStringLiteral("Campaign board v2");
    project.links = {edited};
    // The title is part of what must match, so one edited word leaves the flag unset.
    QTest::newRow("edited title no longer matches") << project << std::vector<std::optional<bool>>{std::nullopt};

    project = atlas;
    LinkItem withBrowser = board;
    withBrowser.browser = QStringLiteral("Google Chrome");
    project.links = {withBrowser};
    // Browser is compared too, and a set browser does not match the starter's unset one.
    QTest::newRow("a set browser differs from an unset one")
        << project << std::vector<std::optional<bool>>{std::nullopt};

    project = atlas;
    LinkItem chosen = board;
    chosen.openOnResume = true;
    project.links = {chosen};
    // Only an absent flag is filled; an explicit true is never replaced by false.
    QTest::newRow("explicit true is kept") << project << std::vector<std::optional<bool>>{true};

    project = atlas;
    project.symbol = QStringLiteral("star");
    project.links = {board};
    // Both subtitle and symbol must match for the project to count as that starter.
    QTest::newRow("subtitle matches but symbol differs") << project << std::vector<std::optional<bool>>{std::nullopt};

    // Links are matched against their own starter only.
    project = corvane;
    // Atlas's link inside the Corvane project matches nothing, while Corvane's own second link
    // gets false.
    project.links = {board, unflagged(corvane.links[1])};
    QTest::newRow("link of another starter") << project << std::vector<std::optional<bool>>{std::nullopt, false};

    // Libraries written by earlier builds carry the old subtitle.
    project = corvane;
    project.subtitle = QStringLiteral("macOS product build");
    project.links = {unflagged(corvane.links[1])};
    QTest::newRow("starter under its earlier subtitle") << project << std::vector<std::optional<bool>>{false};

    project = atlas;
    // The earlier subtitle is accepted only together with Corvane's symbol, so with Atlas's symbol
    // nothing changes.
    project.subtitle = QStringLiteral("macOS product build");
    project.links = {board};
    QTest::newRow("earlier subtitle with another starter's symbol")
        << project << std::vector<std::optional<bool>>{std::nullopt};

    Project unrelated;
    unrelated.subtitle = QStringLiteral("Something else");
    // Sharing a starter's symbol is not enough when the subtitle matches no starter.
    unrelated.symbol = atlas.symbol;
    unrelated.links = {board};
    QTest::newRow("not a starter") << unrelated << std::vector<std::optional<bool>>{std::nullopt};
}

void TestStarterProjects::migrateStarterTabs()
{
    QFETCH(Project, stored);
    QFETCH(std::vector<std::optional<bool>>, expected);

    const Project migrated = StarterProjects::migrateTabs(stored);
    // Migration neither adds nor drops links.
    QCOMPARE(migrated.links.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        QCOMPARE(migrated.links[i].openOnResume, expected[i]);
    // Nothing but the flags changes.
    Project flagsRestored = migrated;
    // Putting the stored flags back and comparing whole projects makes any change outside
    // openOnResume fail the comparison.
    for (size_t i = 0; i < expected.size(); ++i)
        flagsRestored.links[i].openOnResume = stored.links[i].openOnResume;
    QCOMPARE(flagsRestored, stored);
}

// Runs the tests with a non-GUI application object, since no widgets are needed.
QTEST_GUILESS_MAIN(TestStarterProjects)
#include "tst_starterprojects.moc"
