/*
 * Tests the Checkpoints component, which records a project's shelf facts (saved tabs, folders,
 * document modification times, Git references and last action) in a Checkpoint and turns the
 * difference between two checkpoints into readable messages. Table-driven tests fix the wording
 * and order of Checkpoints::changes using hand-built checkpoints. Other tests create real files
 * and git repositories in a temporary directory, capture them and compare the results. init gives
 * each test a fresh IsolatedHome, a temporary directory and a git config written there, and
 * cleanup removes all three. referenceProbe is run against small shell scripts that are passed in
 * as the git program.
 */
#include "continuity/Checkpoints.h"
#include "support/IsolatedHome.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// QTest data columns and QFETCH need these types registered as metatypes, otherwise the _data
// tables cannot hold them.
Q_DECLARE_METATYPE(Checkpoint)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Fills only the fields that changes compares and leaves date and focus default-constructed, so a
// row names just what differs.
Checkpoint checkpoint(std::set<QString> tabs = {}, std::set<QString> folders = {},
                      std::map<QString, Timestamp> documents = {}, std::map<QString, QString> repositories = {},
                      std::optional<QString> lastAction = std::nullopt)
{
    Checkpoint c;
    c.tabs = std::move(tabs);
    c.folders = std::move(folders);
    c.documents = std::move(documents);
    c.repositories = std::move(repositories);
    c.lastAction = std::move(lastAction);
    return c;
}

FolderItem folder(const QString &name, const QString &path)
{
    FolderItem f;
    f.name = name;
    f.path = path;
    return f;
}

LinkItem tab(const QString &title, const QString &url)
{
    LinkItem l;
    l.title = title;
    l.url = url;
    return l;
}

DocumentItem document(const QString &name, const QString &path)
{
    DocumentItem d;
    d.name = name;
    d.path = path;
    return d;
}

// Truncate makes a rewrite replace the old content, and the result is true only if every byte was
// written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// ReadWrite opens without truncating, so the content is kept. A missing file makes the open fail
// and the function return false, which the callers check with QVERIFY.
bool setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

class TestCheckpoints : public QObject {
    Q_OBJECT

private:
    // Created in init and reset in cleanup, so no test sees another test's home.
    std::unique_ptr<IsolatedHome> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;

    // Every fixture path is resolved inside the per-test temporary directory.
    QString path(const QString &relative) const { return m_dir->filePath(relative); }

    // Runs git for the fixture; the probe under test is never used to build expectations.
    QString git(const QString &folder, const QStringList &arguments)
    {
        QProcess process;
        // An absolute path means the fixture does not depend on PATH.
        process.setProgram(QStringLiteral("/usr/bin/git"));
        process.setArguments(QStringList{QStringLiteral("-C"), folder} + arguments);
        process.start();
        // On a timeout or a non-zero exit, stderr is logged and a marker string is returned, so a
        // failing fixture step shows up as a failed comparison rather than being silent.
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            qWarning() << "git" << arguments << process.readAllStandardError();
            return QStringLiteral("<git failed>");
        }
        // trimmed drops git's trailing newline, so hashes compare equal to what the code under
        // test reports.
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QString makeRepository(const QString &name)
    {
        const QString folder = path(name);
        QDir().mkpath(folder);
        // Naming the initial branch keeps the expected "HEAD -> main" strings independent of any
        // default-branch setting.
        git(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        return folder;
    }

    void commit(const QString &folder, const QString &message)
    {
        // Rewriting file.txt with the message gives each commit a change, so successive commits
        // get different hashes.
        writeFile(folder + QStringLiteral("/file.txt"), message.toUtf8());
        git(folder, {QStringLiteral("add"), QStringLiteral("file.txt")});
        git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
    }

    QString shortHead(const QString &folder)
    {
        return git(folder, {QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("HEAD")});
    }

    QString script(const QString &name, const QByteArray &body)
    {
        const QString file = path(name);
        // The shebang is prepended and the owner execute bit is set, so the file can be started
        // directly as a program.
        writeFile(file, "#!/bin/sh\n" + body);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<IsolatedHome>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Commits in the fixtures must not depend on the machine's git configuration.
        const QString config = m_home->path() + QStringLiteral("/gitconfig");
        QVERIFY(writeFile(config, "[user]\n\tname = Fixture\n\temail = fixture@example.invalid\n"
                                  "[commit]\n\tgpgsign = false\n"));
        // These variables are inherited by every git process, including the ones the code under
        // test starts. NOSYSTEM keeps the system-wide config out.
        qputenv("GIT_CONFIG_GLOBAL", config.toLocal8Bit());
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
    }

    void cleanup()
    {
        // The variables are unset so the git environment does not leak into later tests. The
        // directory is reset before the home that held the config.
        qunsetenv("GIT_CONFIG_GLOBAL");
        qunsetenv("GIT_CONFIG_NOSYSTEM");
        m_dir.reset();
        m_home.reset();
    }

    void changes_data()
    {
        QTest::addColumn<Checkpoint>("baseline");
        QTest::addColumn<Checkpoint>("current");
        QTest::addColumn<QStringList>("expected");

        // Rows give the baseline first and the current checkpoint second, while changes itself
        // takes current first.
        QTest::newRow("empty shelves") << checkpoint() << checkpoint() << QStringList{};
        QTest::newRow("same content") << checkpoint({"https://a"}, {"/w/app"}, {{"/w/a.md", 10}},
                                                    {{"/w/app", "abc (HEAD -> main)"}}, "Ran build")
                                      << checkpoint({"https://a"}, {"/w/app"}, {{"/w/a.md", 10}},
                                                    {{"/w/app", "abc (HEAD -> main)"}}, "Ran build")
                                      << QStringList{};
        // Each count is the size of a set difference, and the noun is singular only for a count of
        // one.
        QTest::newRow("two tabs added, one folder removed")
            << checkpoint({"https://a"}, {"/w/one", "/w/two"})
            << checkpoint({"https://a", "https://b", "https://c"}, {"/w/one"})
            << QStringList{"2 saved tabs added", "1 saved folder removed"};
        // Section order is tabs added, tabs removed, folders added, folders removed, whatever the
        // counts.
        QTest::newRow("tabs and folders both ways, tabs first")
            << checkpoint({"https://old"}, {"/w/gone1", "/w/gone2", "/w/gone3"})
            << checkpoint({"https://new"}, {"/w/fresh"})
            << QStringList{"1 saved tab added", "1 saved tab removed", "1 saved folder added",
                           "3 saved folders removed"};
        // The empty string is an ordinary set member, so it counts as an added tab.
        QTest::newRow("empty address is a tab like any other")
            << checkpoint({"https://a"}) << checkpoint({"https://a", ""}) << QStringList{"1 saved tab added"};
        // A path present only in current is "now available", one present only in baseline is "no
        // longer available", and one with a differing timestamp "was edited". Messages name the
        // file but are ordered by full path: /w/created, /w/deleted, /w/edited.
        QTest::newRow("document deleted, created, edited")
            << checkpoint({}, {}, {{"/w/deleted.md", 5}, {"/w/edited.md", 5}})
            << checkpoint({}, {}, {{"/w/created.md", 7}, {"/w/edited.md", 6}})
            << QStringList{"created.md is now available", "deleted.md is no longer available on this shelf",
                           "edited.md was edited"};
        // By path, /a/z.md < /m/m.md < /z/a.md, which gives z.md, m.md, a.md, the reverse of name
        // order.
        QTest::newRow("documents sorted by full path, not by name")
            << checkpoint({}, {}, {}) << checkpoint({}, {}, {{"/z/a.md", 1}, {"/a/z.md", 1}, {"/m/m.md", 1}})
            << QStringList{"z.md is now available", "m.md is now available", "a.md is now available"};
        // Ordered by path: /w/fresh is new, /w/lost has gone, and /w/moved changed reference. New
        // and changed entries both read "<folder> is on <reference>".
        QTest::newRow("repository moved, appeared, lost")
            << checkpoint({}, {}, {}, {{"/w/moved", "aaa (HEAD -> main)"}, {"/w/lost", "ccc"}})
            << checkpoint({}, {}, {}, {{"/w/moved", "bbb (HEAD -> main)"}, {"/w/fresh", "ddd (HEAD -> dev)"}})
            << QStringList{"fresh is on ddd (HEAD -> dev)", "lost Git reference unavailable",
                           "moved is on bbb (HEAD -> main)"};
        // The trailing slash is ignored when naming, so "/w/app/" is reported as "app".
        QTest::newRow("repository named by its folder even with a trailing slash")
            << checkpoint() << checkpoint({}, {}, {}, {{"/w/app/", "eee"}}) << QStringList{"app is on eee"};
        // "" differs from "abc", so it is reported, leaving nothing after "on ".
        QTest::newRow("empty reference is still a reference")
            << checkpoint({}, {}, {}, {{"/w/app", "abc"}}) << checkpoint({}, {}, {}, {{"/w/app", ""}})
            << QStringList{"app is on "};
        // The last action comes after the tab, document and repository messages and is used as the
        // whole message.
        QTest::newRow("changed last action comes last, verbatim")
            << checkpoint({}, {}, {}, {}, "Started tests")
            << checkpoint({"https://a"}, {}, {{"/w/n.md", 1}}, {{"/w/r", "f00"}}, "Build finished: exit 1")
            << QStringList{"1 saved tab added", "n.md is now available", "r is on f00", "Build finished: exit 1"};
        QTest::newRow("new last action") << checkpoint() << checkpoint({}, {}, {}, {}, "Paused")
                                         << QStringList{"Paused"};
        // Going from a value to nullopt yields no message, unlike a newly set action.
        QTest::newRow("cleared last action adds nothing")
            << checkpoint({}, {}, {}, {}, "Paused") << checkpoint() << QStringList{};
    }

    void changes()
    {
        QFETCH(Checkpoint, baseline);
        QFETCH(Checkpoint, current);
        QFETCH(QStringList, expected);
        // The argument order is current and then baseline, the reverse of the table columns.
        QCOMPARE(Checkpoints::changes(current, baseline), expected);
    }

    void captureCopiesShelfFacts()
    {
        Project project;
        project.focusNote = QStringLiteral("Finish the import");
        project.continuity = Continuity{};
        project.continuity->lastAction = QStringLiteral("Ran migrations");
        // The two identical URLs collapse into one entry, and the blank URL is kept as "".
        project.links = {tab("A", "https://a"), tab("A again", "https://a"), tab("Blank", "")};
        // Folders are recorded by path even when they do not exist. A folder that is absent gets
        // no repository entry.
        project.folders = {folder("Nowhere", path("absent")), folder("Same", path("absent"))};

        // The capture date must fall between two clock readings taken around the call.
        const Timestamp before = Time::now();
        const Checkpoint c = Checkpoints::capture(project);
        QVERIFY(c.date >= before && c.date <= Time::now());
        QCOMPARE(c.focus, project.focusNote);
        QCOMPARE(c.lastAction, std::optional<QString>(QStringLiteral("Ran migrations")));
        QCOMPARE(c.tabs, (std::set<QString>{"", "https://a"}));
        QCOMPARE(c.folders, (std::set<QString>{path("absent")}));
        QVERIFY(c.documents.empty());
        QVERIFY(c.repositories.empty());

        Project withoutContinuity;
        // A project with no continuity yields no last action rather than an empty one.
        QCOMPARE(Checkpoints::capture(withoutContinuity).lastAction, std::optional<QString>());
    }

    void captureReadsDocumentDates()
    {
        const QString present = path("notes.md");
        QVERIFY(writeFile(present, "draft"));
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1577836800250, Qt::UTC);
        QVERIFY(setModified(present, when));
        QVERIFY(QDir().mkpath(path("plans")));

        Project project;
        // Of the four documents, only the existing file and the existing directory are kept. The
        // missing path and the blank path are dropped.
        project.documents = {document("Notes", present), document("Gone", path("gone.md")),
                             document("Plans", path("plans")), document("Blank", "")};
        const Checkpoint c = Checkpoints::capture(project);

        QCOMPARE(c.documents.size(), size_t(2));
        // The stored value equals Time::fromDateTime of the modification time set just above.
        QCOMPARE(c.documents.at(present), Time::fromDateTime(when));
        QVERIFY(c.documents.count(path("plans")));
        QVERIFY(!c.documents.count(path("gone.md")));
    }

    void documentChangesBetweenRealCaptures()
    {
        // The two directories make path order (a/ before b/) differ from file-name order in the
        // expected messages.
        QVERIFY(QDir().mkpath(path("b")));
        QVERIFY(QDir().mkpath(path("a")));
        const QString edited = path("b/edited.md");
        const QString deleted = path("a/zeta.md");
        const QString created = path("b/created.md");
        const QString untouched = path("a/same.md");
        // All three files get the same fixed time, so only a file whose time changes later is
        // reported as edited.
        for (const QString &file : {edited, deleted, untouched}) {
            QVERIFY(writeFile(file, "v1"));
            QVERIFY(setModified(file, QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC)));
        }

        Project project;
        for (const QString &file : {edited, deleted, created, untouched})
            project.documents.push_back(document(QFileInfo(file).fileName(), file));
        const Checkpoint atPause = Checkpoints::capture(project);

        // Moving the time 100 seconds later is enough for a timestamp mismatch.
        QVERIFY(setModified(edited, QDateTime::fromSecsSinceEpoch(1600000100, Qt::UTC)));
        QVERIFY(QFile::remove(deleted));
        // created.md did not exist at the first capture, so it was absent from atPause.
        QVERIFY(writeFile(created, "new"));
        const Checkpoint now = Checkpoints::capture(project);

        // a/zeta.md sorts before b/created.md, so the deletion comes first, and a/same.md with an
        // unchanged time produces no message.
        QCOMPARE(Checkpoints::changes(now, atPause),
                 (QStringList{"zeta.md is no longer available on this shelf", "created.md is now available",
                              "edited.md was edited"}));

        Project trimmed = project;
        // Index 3 is the untouched file. Dropping it from the project reads the same as deleting
        // it from disk.
        trimmed.documents.erase(trimmed.documents.begin() + 3);
        QCOMPARE(Checkpoints::changes(Checkpoints::capture(trimmed), now),
                 QStringList{"same.md is no longer available on this shelf"});
    }

    void captureReadsRepositories()
    {
        const QString repo = makeRepository(QStringLiteral("app"));
        commit(repo, QStringLiteral("first"));
        const QString empty = makeRepository(QStringLiteral("empty"));
        const QString plain = path("plain");
        QVERIFY(QDir().mkpath(plain));
        // A linked worktree has a .git file rather than a folder.
        const QString worktree = path("side");
        // The worktree checks out a new branch at the same commit, so both branches decorate one
        // hash.
        git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
                   QStringLiteral("feature"), worktree});
        QVERIFY(QFileInfo(worktree + QStringLiteral("/.git")).isFile());
        // A .git entry that git cannot follow.
        const QString broken = path("broken");
        QVERIFY(QDir().mkpath(broken));
        QVERIFY(writeFile(broken + QStringLiteral("/.git"), "gitdir: /nonexistent\n"));

        Project project;
        for (const QString &dir : {repo, empty, plain, worktree, broken, path("missing")})
            project.folders.push_back(folder(QFileInfo(dir).fileName(), dir));
        const Checkpoint c = Checkpoints::capture(project);

        const QString head = shortHead(repo);
        // Only the populated repository and its worktree give entries. The empty repository, the
        // plain folder, the broken .git file and the missing folder give none.
        QCOMPARE(c.repositories.size(), size_t(2));
        // Both branch names appear because they point at the same commit, and the branch checked
        // out in that folder follows "HEAD ->".
        QCOMPARE(c.repositories.at(repo), QStringLiteral("%1 (HEAD -> main, feature)").arg(head));
        QCOMPARE(c.repositories.at(worktree), QStringLiteral("%1 (HEAD -> feature, main)").arg(head));
    }

    void repositoryChangesBetweenRealCaptures()
    {
        const QString repo = makeRepository(QStringLiteral("app"));
        commit(repo, QStringLiteral("first"));
        const QString later = path("later");
        QVERIFY(QDir().mkpath(later));

        Project project;
        project.folders = {folder("App", repo), folder("Later", later)};
        const Checkpoint atPause = Checkpoints::capture(project);
        // Two captures with nothing changed in between must produce no messages.
        QCOMPARE(Checkpoints::changes(Checkpoints::capture(project), atPause), QStringList{});

        commit(repo, QStringLiteral("second"));
        // later becomes a repository only after atPause, so it is reported with "is on", like any
        // new entry.
        makeRepository(QStringLiteral("later"));
        commit(later, QStringLiteral("start"));
        const Checkpoint now = Checkpoints::capture(project);

        QCOMPARE(Checkpoints::changes(now, atPause),
                 (QStringList{QStringLiteral("app is on %1 (HEAD -> main)").arg(shortHead(repo)),
                              QStringLiteral("later is on %1 (HEAD -> main)").arg(shortHead(later))}));
    }

    void backgroundCaptureMatchesDirectCapture()
    {
        const QString repo = makeRepository(QStringLiteral("app"));
        commit(repo, QStringLiteral("first"));
        Project project;
        project.focusNote = QStringLiteral("Review");
        project.folders = {folder("App", repo)};
        project.documents = {document("File", repo + QStringLiteral("/file.txt"))};

        // waitFor blocks until the coroutine finishes and returns its Checkpoint.
        Checkpoint background = QCoro::waitFor(Checkpoints::captureInBackground(project));
        Checkpoint direct = Checkpoints::capture(project);
        // These checks make sure the equality below compares populated data rather than two empty
        // captures.
        QVERIFY(!background.repositories.empty());
        QVERIFY(!background.documents.empty());
        // The two captures are taken at different moments, so the date is aligned before comparing
        // the whole struct.
        background.date = direct.date;
        QCOMPARE(background, direct);
    }

    void referenceProbe_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("expected");

        // The script prints each argument followed by "|". The folder containing a space and
        // $(app) must arrive as one unexpanded argument.
        QTest::newRow("arguments passed as given, no shell")
            << QByteArray("printf '%s|' \"$@\"\n")
            << std::optional<QString>(QStringLiteral("--no-optional-locks|-C|/w/my $(app)|log|-1|--format=%h%d|"
                                                     "--decorate=short|--no-show-signature|"));
        // Surrounding spaces, tabs and newlines are trimmed, and text on stderr is not part of the
        // result.
        QTest::newRow("trimmed, error output ignored")
            << QByteArray("echo oops >&2\nprintf ' \\t 3f2a9c1 (HEAD -> main)\\n\\n'\n")
            << std::optional<QString>(QStringLiteral("3f2a9c1 (HEAD -> main)"));
        // A successful run with no output gives an engaged empty string, unlike the nullopt of a
        // failure.
        QTest::newRow("empty output is a result") << QByteArray("exit 0\n") << std::optional<QString>(QString());
        QTest::newRow("invalid UTF-8 replaced")
            << QByteArray("printf 'ab\\377c'\n") << std::optional<QString>(QStringLiteral("ab\uFFFDc"));
        // Output is discarded when the exit status is non-zero.
        QTest::newRow("non-zero exit") << QByteArray("echo abc\nexit 128\n") << std::optional<QString>();
        // A run ended by a signal gives nullopt even though it printed something first.
        QTest::newRow("killed by a signal") << QByteArray("echo abc\nkill -9 $$\n") << std::optional<QString>();
        // All 300000 bytes must come back, which is more than a pipe buffer commonly holds before
        // the writer blocks.
        QTest::newRow("output larger than a pipe holds")
            << QByteArray("head -c 300000 /dev/zero | tr '\\0' x\n") << std::optional<QString>(QString(300000, u'x'));
    }

    void referenceProbe()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, expected);
        const QString fake = script(QStringLiteral("fake-git"), body);
        // The script path takes the place of the git executable.
        QCOMPARE(Checkpoints::referenceProbe(QStringLiteral("/w/my $(app)"), fake), expected);
    }

    void referenceProbeThatCannotStart()
    {
        // Both a program path that does not exist and a file written without an execute bit must
        // give nullopt.
        QCOMPARE(Checkpoints::referenceProbe(path("app"), path("no-such-git")), std::optional<QString>());
        const QString notExecutable = path("plain-file");
        QVERIFY(writeFile(notExecutable, "#!/bin/sh\necho abc\n"));
        QCOMPARE(Checkpoints::referenceProbe(path("app"), notExecutable), std::optional<QString>());
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCheckpoints)
#include "tst_checkpoints.moc"
