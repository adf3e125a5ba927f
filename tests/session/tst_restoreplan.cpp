/*
 * Checks how a project's shelf becomes restore actions and a RestorePlan. It covers which item
 * kinds the settings let through, and which operation each item gets from the disk, its saved
 * windows and its live jobs. It also checks how plans and single operations are summed up as text.
 * The helpers in the anonymous namespace build minimal folders, links, documents, commands and
 * windows. Each test builds a Project from them, calls ContextRestoreService::actions,
 * RestorePlan::make, summary or Entry::label, and compares the result. init() gives every test a
 * fresh IsolatedHome and a temporary folder, and cleanup() drops both again.
 */
#include "session/RestorePlan.h"
#include "support/IsolatedHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Operation = RestorePlan::Operation;
// These types are declared as metatypes so that QTest data columns can hold them and QFETCH can
// read them back.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(std::vector<Operation>)
Q_DECLARE_METATYPE(RestoreAction)
Q_DECLARE_METATYPE(AppSettings)

namespace {

// Placed in the operation column of a row to say that the plan must contain no entry at all, only
// perhaps a job.
constexpr int noEntry = -1;

// Only name and path are set; the id and every other field keep the FolderItem defaults, and the
// tests read the id back from the item.
FolderItem folder(const QString &name, const QString &path)
{
    FolderItem f;
    f.name = name;
    f.path = path;
    return f;
}

// The URL is built from the title, so distinct titles give distinct URLs. An unset openOnResume
// still restores ("link:Unset" is listed), while false keeps the link out of the default actions.
LinkItem tab(const QString &title, std::optional<bool> openOnResume = std::nullopt)
{
    LinkItem l;
    l.title = title;
    l.url = QStringLiteral("https://example.com/") + title;
    l.openOnResume = openOnResume;
    return l;
}

DocumentItem document(const QString &name, const QString &path, std::optional<DocumentSpot> spot = std::nullopt)
{
    DocumentItem d;
    d.name = name;
    d.path = path;
    d.spot = std::move(spot);
    return d;
}

CommandItem command(const QString &title, bool runOnRestore)
{
    CommandItem c;
    c.title = title;
    c.command = QStringLiteral("echo ") + title;
    c.runOnRestore = runOnRestore;
    return c;
}

// Every window uses the same terminal host and identifier; only the item it belongs to and whether
// it is parked vary, and those are the only fields the plan tests vary.
ManagedWindow window(const QUuid &resource, bool parked)
{
    ManagedWindow w;
    w.resource = resource;
    w.host = WindowHost::terminal;
    w.identifier = QStringLiteral("1|/dev/pts/1");
    w.parked = parked;
    return w;
}

// confirm defaults to true, so unless a test passes false, a command marked to run on restore is
// planned as askBeforeRunning rather than startCommand.
AppSettings settings(bool folders, bool links, bool documents, bool confirm = true)
{
    AppSettings s;
    s.restoreFolders = folders;
    s.restoreLinks = links;
    s.restoreDocuments = documents;
    s.confirmBeforeRunningCommands = confirm;
    return s;
}

QString kindName(RestoreAction::Kind kind)
{
    // Maps each kind to the prefix used by described(); the trailing empty return is reached only
    // for a value outside the four cases.
    switch (kind) {
    case RestoreAction::Kind::folder:
        return QStringLiteral("folder");
    case RestoreAction::Kind::link:
        return QStringLiteral("link");
    case RestoreAction::Kind::document:
        return QStringLiteral("document");
    case RestoreAction::Kind::command:
        return QStringLiteral("command");
    }
    return {};
}

// Turns actions into "kind:title" strings, such as "folder:Src" for a folder titled Src. A whole
// action list can then be compared as one QStringList with readable output on failure.
QStringList described(const std::vector<RestoreAction> &actions)
{
    QStringList out;
    for (const RestoreAction &action : actions)
        out << kindName(action.kind()) + u':' + action.title();
    return out;
}

QStringList jobNames(const RestorePlan &plan)
{
    QStringList out;
    for (const RestorePlan::Job &job : plan.jobs)
        out << job.name;
    return out;
}

// True only when the file could be opened for writing and exactly one byte went into it.
bool writeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

class TestRestorePlan : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<IsolatedHome> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;

    // A path inside the fixture folder that is a folder, a file or nothing.
    QString target(const QString &shape) const
    {
        // Any shape other than "dir" or "file" maps to "gone", which init() never creates; the
        // data rows use "none" for that case.
        if (shape == u"dir")
            return m_dir->filePath(QStringLiteral("dir"));
        if (shape == u"file")
            return m_dir->filePath(QStringLiteral("file.txt"));
        return m_dir->filePath(QStringLiteral("gone"));
    }

private slots:
    // init() runs before every test function and every data row, so each call of target() sees the
    // same folder, file and absent path.
    void init()
    {
        m_home = std::make_unique<IsolatedHome>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("dir"))));
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("file.txt"))));
    }

    void cleanup()
    {
        // The temporary folder goes first, then the isolated home, the reverse of the order in
        // which init() made them.
        m_dir.reset();
        m_home.reset();
    }

    void defaultActions_data()
    {
        QTest::addColumn<AppSettings>("given");
        QTest::addColumn<QStringList>("expected");

        // With every kind on, the "Off" link and the unmarked "Manual" command are still left out.
        // Kinds come as folders, links, documents, commands, each in shelf order.
        QTest::newRow("everything on") << settings(true, true, true)
                                       << QStringList{"folder:Src", "folder:Docs",     "link:Unset",
                                                      "link:On",    "document:Design", "command:Run"};
        // Restore settings never filter commands: with all three flags off, the marked command
        // "Run" is still the one action left.
        QTest::newRow("everything off keeps commands") << settings(false, false, false) << QStringList{"command:Run"};
        QTest::newRow("links only") << settings(false, true, false)
                                    << QStringList{"link:Unset", "link:On", "command:Run"};
        QTest::newRow("folders and documents")
            << settings(true, false, true)
            << QStringList{"folder:Src", "folder:Docs", "document:Design", "command:Run"};
    }

    void defaultActions()
    {
        QFETCH(AppSettings, given);
        QFETCH(QStringList, expected);

        Project project;
        project.folders = {folder("Src", "/w/src"), folder("Docs", "/w/docs")};
        project.links = {tab("Unset"), tab("On", true), tab("Off", false)};
        project.documents = {document("Design", "/w/design.pdf")};
        project.commands = {command("Manual", false), command("Run", true)};

        // The same project is used in every row; only the settings change the result.
        const std::vector<RestoreAction> actions = ContextRestoreService::actions(project, given);
        QCOMPARE(described(actions), expected);
        // The last action carries the marked command's own id, so actions refer to shelf items by
        // id.
        QCOMPARE(actions.back().id(), project.commands.back().id);
    }

    void singleItemPlan_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("runOnRestore");
        QTest::addColumn<bool>("confirm");
        // windows is a comma list of states for windows of the item: "parked" gives a parked
        // window, any other word an open one; job is empty, "paused" or "running".
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("summary");

        // Operations are stored as int so that a column can hold either a real operation or
        // noEntry.
        const auto op = [](Operation o) { return int(o); };
        QTest::newRow("folder present") << "folder"
                                        << "dir" << false << true << ""
                                        << "" << op(Operation::openFolder) << "Open 1 folder";
        // A path that now names a file no longer counts as a folder and is skipped as missing.
        QTest::newRow("folder that is now a file") << "folder"
                                                   << "file" << false << true << ""
                                                   << "" << op(Operation::missingFolder) << "Skip 1 missing folder";
        QTest::newRow("folder gone") << "folder"
                                     << "none" << false << true << ""
                                     << "" << op(Operation::missingFolder) << "Skip 1 missing folder";
        // A missing folder stays missing even with a parked window saved for it.
        QTest::newRow("missing folder ignores its parked window")
            << "folder"
            << "file" << false << true << "parked"
            << "" << op(Operation::missingFolder) << "Skip 1 missing folder";
        QTest::newRow("folder with parked window") << "folder"
                                                   << "dir" << false << true << "parked"
                                                   << "" << op(Operation::restoreWindow) << "Restore 1 saved window";
        QTest::newRow("folder with open window") << "folder"
                                                 << "dir" << false << true << "open"
                                                 << "" << op(Operation::reuseWindow) << "Reuse 1 saved window";
        // With "open,parked" the item's first window is open, so the plan reuses it instead of
        // restoring the parked one.
        QTest::newRow("first window decides") << "folder"
                                              << "dir" << false << true << "open,parked"
                                              << "" << op(Operation::reuseWindow) << "Reuse 1 saved window";
        QTest::newRow("link") << "link"
                              << "none" << false << true << ""
                              << "" << op(Operation::openTab) << "Open 1 tab";
        QTest::newRow("link with parked window") << "link"
                                                 << "none" << false << true << "parked"
                                                 << "" << op(Operation::restoreWindow) << "Restore 1 saved window";
        QTest::newRow("document present") << "document"
                                          << "file" << false << true << ""
                                          << "" << op(Operation::openDocument) << "Open 1 document";
        QTest::newRow("document that is a folder") << "document"
                                                   << "dir" << false << true << ""
                                                   << "" << op(Operation::missingDocument) << "Skip 1 missing document";
        QTest::newRow("document gone") << "document"
                                       << "none" << false << true << ""
                                       << "" << op(Operation::missingDocument) << "Skip 1 missing document";
        // The document path is a folder here, so the open window saved for the item is not used
        // either.
        QTest::newRow("missing document ignores its window")
            << "document"
            << "dir" << false << true << "open"
            << "" << op(Operation::missingDocument) << "Skip 1 missing document";
        QTest::newRow("command asks first") << "command"
                                            << "none" << true << true << ""
                                            << "" << op(Operation::askBeforeRunning) << "Ask before running 1 command";
        QTest::newRow("command starts") << "command"
                                        << "none" << true << false << ""
                                        << "" << op(Operation::startCommand) << "Start 1 command";
        // For a marked command with confirmation on, a parked window replaces the question: the
        // window is restored and nothing is asked.
        QTest::newRow("saved window wins over confirmation")
            << "command"
            << "none" << true << true << "parked"
            << "" << op(Operation::restoreWindow) << "Restore 1 saved window";
        QTest::newRow("open window wins over confirmation")
            << "command"
            << "none" << true << true << "open"
            << "" << op(Operation::reuseWindow) << "Reuse 1 saved window";
        QTest::newRow("unmarked command with parked window")
            << "command"
            << "none" << false << true << "parked"
            << "" << op(Operation::restoreWindow) << "Restore 1 saved window";
        // An unmarked command gets an entry only when one of its windows is parked. An open window
        // alone leaves nothing to reopen, while with "open,parked" below the first, open window is
        // reused.
        QTest::newRow("unmarked command with open window only") << "command"
                                                                << "none" << false << true << "open"
                                                                << "" << noEntry << "Nothing is set to reopen.";
        QTest::newRow("unmarked command without window") << "command"
                                                         << "none" << false << true << ""
                                                         << "" << noEntry << "Nothing is set to reopen.";
        QTest::newRow("unmarked command, a later window parked")
            << "command"
            << "none" << false << true << "open,parked"
            << "" << op(Operation::reuseWindow) << "Reuse 1 saved window";
        // A job for the item's key takes the place of the entry: the plan lists no entry and the
        // summary speaks of the job.
        QTest::newRow("command with paused job") << "command"
                                                 << "none" << true << true << ""
                                                 << "paused" << noEntry << "Continue 1 paused job";
        QTest::newRow("command with running job") << "command"
                                                  << "none" << true << true << "parked"
                                                  << "running" << noEntry << "Keep 1 job running";
        QTest::newRow("parked unmarked command with job") << "command"
                                                          << "none" << false << true << "parked"
                                                          << "running" << noEntry << "Keep 1 job running";
        // The job key is matched by item id alone, so a folder whose id has a paused job gets no
        // folder entry either.
        QTest::newRow("a job speaks for any item of its id") << "folder"
                                                             << "dir" << false << true << ""
                                                             << "paused" << noEntry << "Continue 1 paused job";
    }

    void singleItemPlan()
    {
        QFETCH(QString, kind);
        QFETCH(QString, shape);
        QFETCH(bool, runOnRestore);
        QFETCH(bool, confirm);
        QFETCH(QString, windows);
        QFETCH(QString, job);
        QFETCH(int, operation);
        QFETCH(QString, summary);

        Project project;
        QUuid id;
        // The project holds just the one item of the row's kind, and id keeps its id for the
        // windows, the job key and the checks.
        if (kind == u"folder") {
            project.folders = {folder("Item", target(shape))};
            id = project.folders.front().id;
        } else if (kind == u"link") {
            project.links = {tab("Item")};
            id = project.links.front().id;
        } else if (kind == u"document") {
            project.documents = {document("Item", target(shape))};
            id = project.documents.front().id;
        } else {
            project.commands = {command("Item", runOnRestore)};
            id = project.commands.front().id;
        }
        project.continuity = Continuity{};
        // Windows of other items never count.
        project.continuity->windows.push_back(window(Uuid::fresh(), true));
        // SkipEmptyParts makes an empty column add no window at all.
        for (const QString &state : windows.split(u',', Qt::SkipEmptyParts))
            project.continuity->windows.push_back(window(id, state == u"parked"));

        std::vector<RestorePlan::Job> jobs;
        if (!job.isEmpty())
            jobs.push_back({ManagedJobs::Key{project.id, id}, QStringLiteral("Item"), job == u"paused"});

        // All three restore flags are on, so only the confirmation setting varies between rows.
        const RestorePlan plan = RestorePlan::make(project, settings(true, true, true, confirm), jobs);

        if (operation == noEntry) {
            QVERIFY(plan.entries.empty());
        } else {
            QCOMPARE(plan.entries.size(), size_t(1));
            QCOMPARE(plan.entries.front().id(), id);
            QCOMPARE(int(plan.entries.front().operation), operation);
        }
        // Every job built here belongs to this project, so the plan must keep all of them.
        QCOMPARE(plan.jobs.size(), jobs.size());
        QCOMPARE(plan.summary(), summary);
    }

    void entriesFollowActionOrder()
    {
        Project project;
        // Two existing folders, a link, a document at an absent path, an unmarked command with
        // saved windows and a marked one, with confirmation off.
        project.folders = {folder("A", target("dir")), folder("B", target("dir"))};
        project.links = {tab("Tab")};
        project.documents = {document("Missing", target("none"))};
        project.commands = {command("Parked", false), command("Marked", true)};
        project.continuity = Continuity{};
        // Both windows belong to the unmarked command and both are parked; together they still
        // make only one entry.
        project.continuity->windows = {window(project.commands[0].id, true), window(project.commands[0].id, true)};

        const RestorePlan plan = RestorePlan::make(project, settings(true, true, true, false), {});

        QStringList order;
        for (const RestorePlan::Entry &entry : plan.entries)
            order << entry.action.title();
        // "Parked" is not among the default actions, because its runOnRestore is false. It is
        // entered only for its parked windows, and so comes after every action, behind "Marked".
        QCOMPARE(order, (QStringList{"A", "B", "Tab", "Missing", "Marked", "Parked"}));
        // Groups appear in the order their operation first occurs, joined by a middle dot: two
        // openFolder entries become "Open 2 folders".
        QCOMPARE(plan.summary(), QStringLiteral("Open 2 folders \u00B7 Open 1 tab \u00B7 Skip 1 missing document "
                                                "\u00B7 Start 1 command \u00B7 Restore 1 saved window"));
    }

    void planWithoutContinuity()
    {
        Project project;
        project.folders = {folder("A", target("dir"))};
        project.commands = {command("Manual", false)};
        // Without a continuity there are no saved windows, so the unmarked command has nothing to
        // reopen and only the folder is planned.
        const RestorePlan plan = RestorePlan::make(project, settings(true, true, true), {});
        QCOMPARE(plan.entries.size(), size_t(1));
        QCOMPARE(plan.entries.front().operation, Operation::openFolder);
    }

    void summary_data()
    {
        QTest::addColumn<std::vector<Operation>>("entries");
        QTest::addColumn<QString>("jobs"); // "p" paused, "r" running, in table order
        QTest::addColumn<QString>("expected");

        QTest::newRow("nothing") << std::vector<Operation>{} << ""
                                 << "Nothing is set to reopen.";
        QTest::newRow("folders, tab, missing document")
            << std::vector<Operation>{Operation::openFolder, Operation::openFolder, Operation::openTab,
                                      Operation::missingDocument}
            << ""
            << "Open 2 folders \u00B7 Open 1 tab \u00B7 Skip 1 missing document";
        // The two restoreWindow entries are not adjacent, yet they merge into one group of 2,
        // placed where the first of them appeared.
        QTest::newRow("order of first appearance")
            << std::vector<Operation>{Operation::restoreWindow, Operation::openFolder, Operation::restoreWindow} << ""
            << "Restore 2 saved windows \u00B7 Open 1 folder";
        // Job groups come after every entry group and keep the order of first appearance: "rpr"
        // gives running first with 2, then paused with 1.
        QTest::newRow("jobs after entries")
            << std::vector<Operation>{Operation::startCommand} << "rpr"
            << "Start 1 command \u00B7 Keep 2 jobs running \u00B7 Continue 1 paused job";
        // With no entries and only paused jobs, the summary is the job group alone.
        QTest::newRow("paused jobs only") << std::vector<Operation>{} << "pp"
                                          << "Continue 2 paused jobs";
    }

    void summary()
    {
        QFETCH(std::vector<Operation>, entries);
        QFETCH(QString, jobs);
        QFETCH(QString, expected);

        RestorePlan plan;
        for (Operation operation : entries)
            plan.entries.push_back({RestoreAction::link(tab("T")), operation});
        for (QChar state : jobs)
            plan.jobs.push_back({ManagedJobs::Key{Uuid::fresh(), Uuid::fresh()}, QStringLiteral("J"), state == u'p'});
        // The job keys are fresh ids unrelated to any project, because summary() counts whatever
        // plan.jobs holds.
        QCOMPARE(plan.summary(), expected);
    }

    void operationSummary_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");

        // One item takes the singular noun, any other count the plural, zero included: "Open 0
        // tabs".
        QTest::newRow("folder") << Operation::openFolder << 1 << "Open 1 folder";
        QTest::newRow("folders") << Operation::openFolder << 2 << "Open 2 folders";
        QTest::newRow("no tabs") << Operation::openTab << 0 << "Open 0 tabs";
        QTest::newRow("tab") << Operation::openTab << 1 << "Open 1 tab";
        QTest::newRow("documents") << Operation::openDocument << 12 << "Open 12 documents";
        QTest::newRow("command") << Operation::startCommand << 1 << "Start 1 command";
        QTest::newRow("ask") << Operation::askBeforeRunning << 2 << "Ask before running 2 commands";
        QTest::newRow("missing folder") << Operation::missingFolder << 1 << "Skip 1 missing folder";
        QTest::newRow("missing documents") << Operation::missingDocument << 3 << "Skip 3 missing documents";
        QTest::newRow("restore") << Operation::restoreWindow << 1 << "Restore 1 saved window";
        QTest::newRow("reuse") << Operation::reuseWindow << 2 << "Reuse 2 saved windows";
        QTest::newRow("paused job") << Operation::resumeJob << 1 << "Continue 1 paused job";
        QTest::newRow("paused jobs") << Operation::resumeJob << 2 << "Continue 2 paused jobs";
        QTest::newRow("kept job") << Operation::keepJob << 1 << "Keep 1 job running";
        QTest::newRow("kept jobs") << Operation::keepJob << 2 << "Keep 2 jobs running";
    }

    void operationSummary()
    {
        QFETCH(Operation, operation);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(RestorePlan::summary(operation, count), expected);
    }

    void entryLabel_data()
    {
        QTest::addColumn<RestoreAction>("action");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("expected");

        // A document with a page spot and a note, and a video with a time spot and an empty note.
        const RestoreAction dir = RestoreAction::folder(folder("F", "/w"));
        const RestoreAction plain = RestoreAction::document(document("D", "/w/d.pdf"));
        const RestoreAction paged =
            RestoreAction::document(document("D", "/w/d.pdf", DocumentSpot{DocumentSpot::Position::page(3), "intro"}));
        const RestoreAction timed =
            RestoreAction::document(document("M", "/w/m.mp4", DocumentSpot{DocumentSpot::Position::seconds(65), ""}));

        QTest::newRow("open folder") << dir << Operation::openFolder << "Open folder";
        QTest::newRow("open tab") << RestoreAction::link(tab("T")) << Operation::openTab << "Open tab";
        QTest::newRow("open document") << plain << Operation::openDocument << "Open document";
        QTest::newRow("start") << RestoreAction::command(command("C", true)) << Operation::startCommand
                               << "Start command";
        QTest::newRow("ask") << RestoreAction::command(command("C", true)) << Operation::askBeforeRunning
                             << "Ask before running";
        QTest::newRow("missing folder") << dir << Operation::missingFolder << "Skip missing folder";
        QTest::newRow("missing document") << plain << Operation::missingDocument << "Skip missing document";
        QTest::newRow("restore") << dir << Operation::restoreWindow << "Restore saved window";
        QTest::newRow("reuse") << dir << Operation::reuseWindow << "Reuse saved window";
        QTest::newRow("resume job") << dir << Operation::resumeJob << "Continue paused job";
        QTest::newRow("keep job") << dir << Operation::keepJob << "Keep job running";
        // A document spot replaces the generic label for openDocument, and the note "intro" does
        // not appear in it.
        QTest::newRow("page spot") << paged << Operation::openDocument << "Open at Page 3";
        // The spot applies through a restored window too. 65 seconds is written as minutes and
        // seconds, 65 = 1 × 60 + 5, so "1:05".
        QTest::newRow("time spot through saved window") << timed << Operation::restoreWindow << "Open at 1:05";
        // A missing document is skipped, so its spot is not mentioned.
        QTest::newRow("spot of a missing document") << paged << Operation::missingDocument << "Skip missing document";
    }

    void entryLabel()
    {
        QFETCH(RestoreAction, action);
        QFETCH(Operation, operation);
        QFETCH(QString, expected);
        QCOMPARE((RestorePlan::Entry{action, operation}.label()), expected);
    }

    void jobOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");

        // Names are ordered by their numbers as numbers, so "Job 9" sorts before "Job 10".
        QTest::newRow("9 before 10") << QStringList{"Job 10", "Job 9"} << QStringList{"Job 9", "Job 10"};
        // Case is ignored when ordering: "JOB 2", "Job 9", "job 10".
        QTest::newRow("case ignored") << QStringList{"job 10", "Job 9", "JOB 2"}
                                      << QStringList{"JOB 2", "Job 9", "job 10"};
        // "build" and "Build" are equal when case is ignored, so they keep their order from the
        // table, as the reversed row confirms.
        QTest::newRow("equal names keep table order")
            << QStringList{"build", "Build", "alpha"} << QStringList{"alpha", "build", "Build"};
        QTest::newRow("equal names keep table order, reversed")
            << QStringList{"Build", "alpha", "build"} << QStringList{"alpha", "Build", "build"};
    }

    void jobOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);

        Project project;
        std::vector<RestorePlan::Job> jobs;
        for (const QString &name : names)
            jobs.push_back({ManagedJobs::Key{project.id, Uuid::fresh()}, name, false});
        // Another project's job is never listed.
        jobs.push_back({ManagedJobs::Key{Uuid::fresh(), Uuid::fresh()}, QStringLiteral("Aardvark"), true});

        // The project has no items, so the plan can only list jobs.
        const RestorePlan plan = RestorePlan::make(project, settings(true, true, true), jobs);
        QCOMPARE(jobNames(plan), expected);
        for (const RestorePlan::Job &job : plan.jobs) {
            // Each listed job must equal a job that was passed in, so make() reorders jobs without
            // changing them.
            const auto given = std::find(jobs.begin(), jobs.end(), job);
            QVERIFY(given != jobs.end());
        }
    }

    void jobsFromTheLiveTable()
    {
        // A real job table writing its logs under the isolated data home; every job runs sleep 300
        // in place of the command text.
        ManagedJobs table(m_home->dataHome() + QStringLiteral("/Logs"));
        Project project;
        project.commands = {command("Serve 10", true), command("serve 9", true), command("Watch", false)};
        const QUuid other = Uuid::fresh();
        for (const CommandItem &c : project.commands) {
            CommandItem sleeper = c;
            sleeper.command = QStringLiteral("sleep 300");
            table.start(sleeper, ManagedJobs::Key{project.id, c.id});
        }
        CommandItem foreign = command("Elsewhere", true);
        foreign.command = QStringLiteral("sleep 300");
        // A job of another project, which the plan must leave out.
        table.start(foreign, ManagedJobs::Key{other, foreign.id});
        // Only "serve 9" is paused, so the plan must report it as paused and the other two as
        // running.
        table.pause(ManagedJobs::Key{project.id, project.commands[1].id});

        // The plan is built from a snapshot of the live table, taken before the table is shut
        // down.
        const RestorePlan plan = RestorePlan::make(project, settings(true, true, true), RestorePlan::jobsOf(table));
        table.shutdown();
        // The wait until the table is empty keeps the sleep processes from outliving the test, for
        // up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(table.jobs().empty(), 10000);

        // Every command, even the unmarked "Watch", has a job, and jobs replace entries, so no
        // entry is left.
        QVERIFY(plan.entries.empty());
        // Ordered by number and ignoring case: "serve 9" before "Serve 10" before "Watch".
        QCOMPARE(jobNames(plan), (QStringList{"serve 9", "Serve 10", "Watch"}));
        QCOMPARE(plan.jobs[0].key, (ManagedJobs::Key{project.id, project.commands[1].id}));
        QVERIFY(plan.jobs[0].paused);
        QVERIFY(!plan.jobs[1].paused);
        // The paused group comes first because the first job in the plan is the paused one.
        QCOMPARE(plan.summary(), QStringLiteral("Continue 1 paused job \u00B7 Keep 2 jobs running"));
    }

    void interruptedProject_data()
    {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<int>("expected");

        // Each state builds one project: "none" has no continuity, "nomarker" has an empty
        // continuity, "done" a marker that is no longer pending, and "pending" a pending one;
        // expected is the index found, or -1.
        QTest::newRow("no projects") << QStringList{} << -1;
        QTest::newRow("nothing pending") << QStringList{"none", "nomarker", "done"} << -1;
        QTest::newRow("the pending one") << QStringList{"done", "pending", "none"} << 1;
        // With two pending projects, the earlier one in the list is returned.
        QTest::newRow("earlier of two") << QStringList{"none", "pending", "pending"} << 1;
    }

    void interruptedProject()
    {
        QFETCH(QStringList, states);
        QFETCH(int, expected);

        std::vector<Project> projects;
        for (const QString &state : states) {
            Project project;
            if (state != u"none")
                project.continuity = Continuity{};
            if (state == u"done" || state == u"pending")
                project.continuity->returnMarker =
                    ReturnMarker{QStringLiteral("back soon"), std::nullopt, state == u"pending"};
            projects.push_back(project);
        }
        // The :: reaches the free function; unqualified, the name would find this class's own slot
        // of the same name.
        const std::optional<Project> found = ::interruptedProject(projects);
        if (expected < 0) {
            QVERIFY(!found);
        } else {
            QVERIFY(found);
            QCOMPARE(found->id, projects[size_t(expected)].id);
        }
    }

    void workItems()
    {
        Project project;
        project.folders = {folder("Src", "/w/src")};
        // The "Off" link is included, so openOnResume plays no part in work items.
        project.links = {tab("Off", false), tab("Unset")};
        project.documents = {document("One", "/w/1.md"), document("Two", "/w/2.md")};
        project.commands = {command("Run", true)};

        // Qualified for the same reason as above. Work items list documents, then links, then
        // folders, and leave out commands.
        const std::vector<RestoreAction> items = ::workItems(project);
        QCOMPARE(described(items),
                 (QStringList{"document:One", "document:Two", "link:Off", "link:Unset", "folder:Src"}));
        QCOMPARE(items.front().id(), project.documents.front().id);
        QCOMPARE(items.back().id(), project.folders.front().id);
    }
};

// The plan tests need no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestRestorePlan)
#include "tst_restoreplan.moc"
