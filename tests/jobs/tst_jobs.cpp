// Managed jobs run real shells here. The test process makes itself a subreaper so that every
// process a job leaves behind comes back to it and is reaped in cleanup().
#include "base/Errors.h"
#include "base/ProcessStat.h"
#include "jobs/JobNotices.h"
#include "jobs/ManagedJobs.h"
#include "model/Uuid.h"
#include "support/ChildReaper.h"
#include "support/IsolatedHome.h"
#include "support/WorkingDirectoryCases.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int waitLimit = 15000;

struct ProcessInfo {
    pid_t pid;
    char state;
    pid_t parent;
    pid_t group;
};

std::optional<ProcessInfo> processInfo(pid_t pid)
{
    const std::optional<ProcessStat> stat = ProcessStat::read(pid);
    if (!stat)
        return std::nullopt;
    return ProcessInfo{pid, stat->state, pid_t(stat->parent), pid_t(stat->group)};
}

QList<ProcessInfo> allProcesses()
{
    QList<ProcessInfo> result;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool number = false;
        const int pid = name.toInt(&number);
        if (number) {
            if (const auto info = processInfo(pid))
                result.append(*info);
        }
    }
    return result;
}

// Members of a process group that still run (zombies have ended and only wait to be reaped).
QList<ProcessInfo> liveMembers(pid_t group)
{
    QList<ProcessInfo> result;
    for (const ProcessInfo &info : allProcesses()) {
        if (info.group == group && info.state != 'Z')
            result.append(info);
    }
    return result;
}

// Every running member of the group is asleep, the shell in its wait: its traps are set and all it
// starts has started.
bool settled(pid_t group)
{
    const QList<ProcessInfo> members = liveMembers(group);
    return !members.isEmpty() &&
           std::all_of(members.begin(), members.end(), [](const ProcessInfo &member) { return member.state == 'S'; });
}

bool allStopped(const QList<ProcessInfo> &members)
{
    for (const ProcessInfo &member : members) {
        const auto now = processInfo(member.pid);
        if (!now || now->state != 'T')
            return false;
    }
    return !members.isEmpty();
}

bool noneStopped(const QList<ProcessInfo> &members)
{
    for (const ProcessInfo &member : members) {
        const auto now = processInfo(member.pid);
        if (now && now->state == 'T')
            return false;
    }
    return true;
}

QList<ProcessInfo> liveChildren()
{
    QList<ProcessInfo> result;
    for (const ProcessInfo &info : allProcesses()) {
        if (info.parent == ::getpid() && info.state != 'Z')
            result.append(info);
    }
    return result;
}

int openDescriptorCount()
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count - 1; // the listing's own descriptor
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

CommandItem command(const QString &title, const QString &text, std::optional<QString> workingDirectory = {})
{
    CommandItem result;
    result.title = title;
    result.command = text;
    result.workingDirectory = std::move(workingDirectory);
    result.managedJob = true;
    return result;
}

ManagedJobs::Key freshKey()
{
    return {Uuid::fresh(), Uuid::fresh()};
}

// Records name as the log of the command under key, as an earlier run would have, and returns
// where that log is.
QString recordedLog(const QString &root, const ManagedJobs::Key &key, const QString &name)
{
    const QString folder = ManagedJobs::logFolder(root, key.project);
    QDir().mkpath(folder);
    QFile names(folder + QStringLiteral("/.log-names.json"));
    if (names.open(QIODevice::WriteOnly)) {
        names.write(QJsonDocument(QJsonObject{{QStringLiteral("logs"), QJsonObject{{Uuid::text(key.command), name}}}})
                        .toJson());
    }
    return folder + u'/' + name;
}

struct Exit {
    QUuid project;
    QString message;
};

enum class Setup { none, logRootIsFile, logIsFolder, descriptorsExhausted };

} // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(std::optional<QString>)

class ManagedJobsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void logFolderRule_data();
    void logFolderRule();
    void logIsNamedAfterTheCommand_data();
    void logIsNamedAfterTheCommand();
    void logNamesStayWithTheirCommands();
    void renamingKeepsTheRunningJobsLog();
    void defaultRootIsInTheUsersDataFolder();
    void sameKeyKeepsOneProcess_data();
    void sameKeyKeepsOneProcess();
    void workingDirectory_data();
    void workingDirectory();
    void workingDirectoryIsTakenLiterally_data();
    void workingDirectoryIsTakenLiterally();
    void failedLaunchLeavesNothing_data();
    void failedLaunchLeavesNothing();
    void nulIsRefusedBeforeAnythingRuns_data();
    void nulIsRefusedBeforeAnythingRuns();
    void standardInputIsEmpty();
    void outputInterleavesAndAppends();
    void logFileIsPrivate();
    void inheritsNoOtherDescriptors();
    void exitMessages_data();
    void exitMessages();
    void suspendingStopsTheWholeGroup();
    void continuingARunningJobSendsNothing();
    void vanishedGroupIsIgnored();
    void stopEndsRunningAndSuspendedJobs();
    void stopOneEndsItsWholeGroup_data();
    void stopOneEndsItsWholeGroup();
    void restartWaitsForTheOldGroup_data();
    void restartWaitsForTheOldGroup();
    void confirmationTexts_data();
    void confirmationTexts();
    void jobIgnoringTerminationIsKilledAfterTheGrace_data();
    void jobIgnoringTerminationIsKilledAfterTheGrace();
    void logIsCutAtTheLimit_data();
    void logIsCutAtTheLimit();
    void logIsNeverReachedThroughALink_data();
    void logIsNeverReachedThroughALink();
    void inheritedSignalStateDoesNotShieldJobs_data();
    void inheritedSignalStateDoesNotShieldJobs();
    void discardingTheTableLeavesJobsAlone();
    void tableDiscardedByItsOwnExitReport();
    void tableDiscardedWhileALeftoverWriterHasJustEnded();
    void jobsOfACrashedRunAreAdopted();
    void outputWhileNoCopyRunsReachesTheLog();
    void discardedTableKeepsOnlyRunningJobsOnRecord();
    void recordsOfEndedJobsAreForgotten_data();
    void recordsOfEndedJobsAreForgotten();
    void forgedRecordsAreNotAdopted_data();
    void forgedRecordsAreNotAdopted();
    void cleanupTestCase();

private:
    QString logRoot() const { return m_dir->filePath(QStringLiteral("Logs")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManagedJobs> m_table;
    QList<Exit> m_exits;
    QString m_savedCurrent;
    // Job records go to a runtime folder of the test's own.
    QTemporaryDir m_runtime;
    std::optional<QByteArray> m_savedRuntime;
};

void ManagedJobsTest::initTestCase()
{
    QVERIFY(ChildReaper::adopt());
    QVERIFY(!ChildReaper::hasChildren());
    QVERIFY(m_runtime.isValid());
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void ManagedJobsTest::cleanupTestCase()
{
    if (m_savedRuntime)
        qputenv("XDG_RUNTIME_DIR", *m_savedRuntime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

void ManagedJobsTest::init()
{
    m_savedCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_table = std::make_unique<ManagedJobs>(logRoot());
    m_exits.clear();
    connect(m_table.get(), &ManagedJobs::exited, this, [this](QUuid project, QString message) {
        m_exits.append({project, message});
    });
}

void ManagedJobsTest::cleanup()
{
    QDir::setCurrent(m_savedCurrent);
    if (m_table) {
        for (const auto &[key, job] : m_table->jobs())
            ::kill(-job.pid, SIGKILL);
    }
    m_table.reset();
    // Whatever is still a child (orphans included, as subreaper) is killed and collected.
    QVERIFY2(ChildReaper::reapAll(std::chrono::milliseconds(waitLimit), ChildReaper::Running::killed),
             "child processes could not be reaped");
    m_dir.reset();
}

void ManagedJobsTest::logFolderRule_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("expected");

    const QString tail = QStringLiteral("/3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    QTest::newRow("beside an explicit library") << QStringLiteral("/x/y/Logs") << QStringLiteral("/x/y/Logs") + tail;
    QTest::newRow("trailing separator") << QStringLiteral("/x/y/Logs/") << QStringLiteral("/x/y/Logs") + tail;
}

void ManagedJobsTest::logFolderRule()
{
    QFETCH(QString, root);
    QFETCH(QString, expected);
    // Lower-case input: the rule writes ids in their canonical upper-case form.
    const ManagedJobs::Key key{QUuid(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301")),
                               QUuid(QStringLiteral("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d"))};
    QCOMPARE(ManagedJobs::logFolder(root, key.project), expected);
    const ManagedJobs table(root);
    QCOMPARE(table.logRoot(), root);
    // A command that never ran has no log to show.
    QCOMPARE(table.logLocation(key), QString());
}

void ManagedJobsTest::logIsNamedAfterTheCommand_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");

    const qsizetype cap = ManagedJobs::maxLogStemBytes;
    const QString a = QString(cap - 2, u'a');
    QTest::newRow("plain") << QStringLiteral("Dev server") << QStringLiteral("Dev server.log");
    QTest::newRow("slashes") << QStringLiteral("build/test/../x") << QStringLiteral("build-test-..-x.log");
    QTest::newRow("leading dots") << QStringLiteral("..env") << QStringLiteral("env.log");
    QTest::newRow("only dots") << QStringLiteral(". .") << QStringLiteral("Command.log");
    QTest::newRow("control characters") << QStringLiteral("a\tb\nc\x01"
                                                          "d\x7F\u0085e")
                                        << QStringLiteral("a b c d e.log");
    QTest::newRow("direction override") << QStringLiteral("report\u202Egol.exe") << QStringLiteral("reportgol.exe.log");
    QTest::newRow("empty") << QString() << QStringLiteral("Command.log");
    QTest::newRow("accents and emoji") << QStringLiteral("Café ☕ 🚀") << QStringLiteral("Café ☕ 🚀.log");
    // Four bytes that do not fit after cap - 2: the emoji goes whole, never half of it.
    QTest::newRow("emoji at the cap") << a + QStringLiteral("😀") << a + QStringLiteral(".log");
    // One character made of several code points (woman, joiner, laptop) is not split either.
    QTest::newRow("joined emoji at the cap")
        << QString(cap - 8, u'b') + QStringLiteral("👩\u200D💻") << QString(cap - 8, u'b') + QStringLiteral(".log");
    QTest::newRow("fits exactly") << a + QStringLiteral("é") << a + QStringLiteral("é.log");
    QTest::newRow("lone surrogate") << QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y")
                                    << QStringLiteral("x\uFFFDy.log");
}

void ManagedJobsTest::logIsNamedAfterTheCommand()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    const auto key = freshKey();
    m_table->start(command(title, QStringLiteral("echo ok")), key);
    QTRY_VERIFY_WITH_TIMEOUT(!m_exits.isEmpty(), waitLimit);
    const QString log = m_table->logLocation(key);
    QCOMPARE(log, ManagedJobs::logFolder(logRoot(), key.project) + u'/' + name);
    QVERIFY(QFile::encodeName(QFileInfo(log).fileName()).size() <= ManagedJobs::maxLogStemBytes + 4);
    // The name as the file system holds it is the one shown.
    QCOMPARE(readFile(log), QByteArray("ok\n"));
    QCOMPARE(QDir(QFileInfo(log).absolutePath()).entryList(QDir::Files), QStringList{name});
}

void ManagedJobsTest::logNamesStayWithTheirCommands()
{
    // Two commands of one name in one project, each run twice, then again by a later run.
    const QUuid project = Uuid::fresh();
    const ManagedJobs::Key first{project, Uuid::fresh()};
    const ManagedJobs::Key second{project, Uuid::fresh()};
    const QString folder = ManagedJobs::logFolder(logRoot(), project);
    const QString suffixed = QStringLiteral("Build (%1).log").arg(Uuid::text(second.command).remove(u'-').left(6));
    const auto run = [this](const ManagedJobs::Key &key, const QString &title, const QString &text) {
        const qsizetype before = m_exits.size();
        m_table->start(command(title, text), key);
        QTRY_VERIFY_WITH_TIMEOUT(m_exits.size() == before + 1, waitLimit);
    };
    for (int round = 0; round < 2; ++round) {
        run(first, QStringLiteral("Build"), QStringLiteral("echo one"));
        run(second, QStringLiteral("Build"), QStringLiteral("echo two"));
    }
    QCOMPARE(m_table->logLocation(first), folder + QStringLiteral("/Build.log"));
    QCOMPARE(m_table->logLocation(second), folder + u'/' + suffixed);

    // The application starts again: the names are known before anything runs.
    m_table = std::make_unique<ManagedJobs>(logRoot());
    connect(m_table.get(), &ManagedJobs::exited, this, [this](QUuid project, QString message) {
        m_exits.append({project, message});
    });
    QCOMPARE(m_table->logLocation(first), folder + QStringLiteral("/Build.log"));
    QCOMPARE(m_table->logLocation(second), folder + u'/' + suffixed);
    run(second, QStringLiteral("Build"), QStringLiteral("echo two"));
    QCOMPARE(readFile(folder + QStringLiteral("/Build.log")), QByteArray("one\none\n"));
    QCOMPARE(readFile(folder + u'/' + suffixed), QByteArray("two\ntwo\ntwo\n"));

    // Renamed, the first gets a log of its new name; its old log stays, and the second command
    // never takes it over.
    run(first, QStringLiteral("Release"), QStringLiteral("echo three"));
    QCOMPARE(m_table->logLocation(first), folder + QStringLiteral("/Release.log"));
    run(second, QStringLiteral("Build"), QStringLiteral("echo two"));
    QCOMPARE(m_table->logLocation(second), folder + u'/' + suffixed);
    QCOMPARE(readFile(folder + QStringLiteral("/Build.log")), QByteArray("one\none\n"));
    QCOMPARE(readFile(folder + QStringLiteral("/Release.log")), QByteArray("three\n"));

    // A file of that name that no command is known for is never written to.
    const ManagedJobs::Key third{project, Uuid::fresh()};
    {
        QFile foreign(folder + QStringLiteral("/Notes.log"));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write("mine\n");
    }
    run(third, QStringLiteral("Notes"), QStringLiteral("echo four"));
    QCOMPARE(readFile(folder + QStringLiteral("/Notes.log")), QByteArray("mine\n"));
    QCOMPARE(readFile(m_table->logLocation(third)), QByteArray("four\n"));
    // Nor is a link planted where a new command's log would go.
    const ManagedJobs::Key fourth{project, Uuid::fresh()};
    QVERIFY(QFile::link(folder + QStringLiteral("/Notes.log"), folder + QStringLiteral("/Trap.log")));
    run(fourth, QStringLiteral("Trap"), QStringLiteral("echo five"));
    QCOMPARE(readFile(folder + QStringLiteral("/Notes.log")), QByteArray("mine\n"));
    QVERIFY(!QFileInfo(m_table->logLocation(fourth)).isSymLink());
    QCOMPARE(readFile(m_table->logLocation(fourth)), QByteArray("five\n"));

    // A log of the id-named kind an earlier version wrote is still shown for a command that has
    // not run since.
    const ManagedJobs::Key older{project, Uuid::fresh()};
    const QString legacy = folder + u'/' + Uuid::text(older.command) + QStringLiteral(".log");
    QCOMPARE(m_table->logLocation(older), QString());
    QVERIFY(QFile(legacy).open(QIODevice::WriteOnly));
    QCOMPARE(m_table->logLocation(older), legacy);
}

void ManagedJobsTest::renamingKeepsTheRunningJobsLog()
{
    const auto key = freshKey();
    const QString folder = ManagedJobs::logFolder(logRoot(), key.project);
    m_table->start(command(QStringLiteral("Dev server"), QStringLiteral("echo up; sleep 300")), key);
    const pid_t pid = m_table->jobs().at(key).pid;
    QTRY_COMPARE_WITH_TIMEOUT(readFile(folder + QStringLiteral("/Dev server.log")), QByteArray("up\n"), waitLimit);

    // Renamed while it runs: the job keeps its log, and so does the card, until it starts again.
    m_table->setStopGrace(std::chrono::milliseconds(300));
    m_table->restart(command(QStringLiteral("Web server"), QStringLiteral("echo again; sleep 300")), key);
    QCOMPARE(m_table->logLocation(key), folder + QStringLiteral("/Dev server.log"));
    QTRY_VERIFY_WITH_TIMEOUT(m_table->jobs().contains(key) && m_table->jobs().at(key).pid != pid, waitLimit);
    QCOMPARE(m_table->logLocation(key), folder + QStringLiteral("/Web server.log"));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(folder + QStringLiteral("/Web server.log")), QByteArray("again\n"), waitLimit);
    QCOMPARE(readFile(folder + QStringLiteral("/Dev server.log")), QByteArray("up\n"));
}

void ManagedJobsTest::defaultRootIsInTheUsersDataFolder()
{
    IsolatedHome home;
    ManagedJobs table;
    QCOMPARE(table.logRoot(), home.dataHome() + QStringLiteral("/Corvane/Logs"));
    QCOMPARE(ManagedJobs::defaultLogRoot(), table.logRoot());

    QList<Exit> exits;
    connect(&table, &ManagedJobs::exited, this, [&exits](QUuid project, QString message) {
        exits.append({project, message});
    });
    const auto key = freshKey();
    table.start(command(QStringLiteral("Hello"), QStringLiteral("echo hello")), key);
    QTRY_VERIFY_WITH_TIMEOUT(!exits.isEmpty(), waitLimit);
    QCOMPARE(readFile(home.dataHome() + QStringLiteral("/Corvane/Logs/") + Uuid::text(key.project) +
                      QStringLiteral("/Hello.log")),
             QByteArray("hello\n"));
}

void ManagedJobsTest::sameKeyKeepsOneProcess_data()
{
    QTest::addColumn<bool>("suspendFirst");
    QTest::newRow("running") << false;
    QTest::newRow("suspended") << true;
}

void ManagedJobsTest::sameKeyKeepsOneProcess()
{
    QFETCH(bool, suspendFirst);
    const auto key = freshKey();
    m_table->start(command(QStringLiteral("Serve"), QStringLiteral("sleep 300")), key);
    const pid_t pid = m_table->jobs().at(key).pid;
    if (suspendFirst) {
        m_table->pause(key);
        QTRY_VERIFY_WITH_TIMEOUT(processInfo(pid) && processInfo(pid)->state == 'T', waitLimit);
    }

    // A second start under the same key only makes sure the first one runs.
    const QString marker = m_dir->filePath(QStringLiteral("second-ran"));
    m_table->start(command(QStringLiteral("Other"), QStringLiteral("touch '%1'; sleep 300").arg(marker)), key);

    QCOMPARE(m_table->jobs().size(), size_t(1));
    const ManagedJobs::Job &job = m_table->jobs().at(key);
    QCOMPARE(job.pid, pid);
    QCOMPARE(job.name, QStringLiteral("Serve"));
    QVERIFY(!job.paused);
    QTRY_VERIFY_WITH_TIMEOUT(processInfo(pid) && processInfo(pid)->state != 'T', waitLimit);
    QTest::qWait(200); // time for a second start that must not come
    QVERIFY(!QFile::exists(marker));
    int children = 0;
    for (const ProcessInfo &info : allProcesses())
        children += info.parent == ::getpid() ? 1 : 0;
    QCOMPARE(children, 1);
}

void ManagedJobsTest::workingDirectory_data()
{
    QTest::addColumn<std::optional<QString>>("directory"); // relative to the temporary folder
    QTest::addColumn<QString>("expected");                 // likewise

    QTest::newRow("given folder") << std::optional<QString>(QStringLiteral("work dir")) << QStringLiteral("work dir");
    QTest::newRow("absent: the application's own") << std::optional<QString>() << QStringLiteral("current");
    // Used as written: "~" is a folder of that name in the current directory, not home.
    QTest::newRow("tilde is not expanded")
        << std::optional<QString>(QStringLiteral("~")) << QStringLiteral("current/~");
}

void ManagedJobsTest::workingDirectory()
{
    QFETCH(std::optional<QString>, directory);
    QFETCH(QString, expected);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("work dir")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("current/~")));
    QVERIFY(QDir::setCurrent(m_dir->filePath(QStringLiteral("current"))));

    std::optional<QString> given;
    if (directory)
        given = *directory == QStringLiteral("~") ? *directory : m_dir->filePath(*directory);
    const auto key = freshKey();
    m_table->start(command(QStringLiteral("Where"), QStringLiteral("pwd -P"), given), key);
    QTRY_VERIFY_WITH_TIMEOUT(!m_exits.isEmpty(), waitLimit);
    QCOMPARE(m_exits.first().message, QStringLiteral("Where exited with status 0"));
    const QString canonical = QFileInfo(m_dir->filePath(expected)).canonicalFilePath();
    QCOMPARE(readFile(m_table->logLocation(key)), (canonical + u'\n').toUtf8());
}

void ManagedJobsTest::workingDirectoryIsTakenLiterally_data()
{
    WorkingDirectoryCases::addRows();
}

// The same table as the terminal's shell line: both ways of running a command end up in the
// same folder, or both refuse.
void ManagedJobsTest::workingDirectoryIsTakenLiterally()
{
    QFETCH(std::optional<QString>, directory);
    QFETCH(QString, expected);
    QFETCH(QString, refusal);
    const QString root = m_dir->path();
    QVERIFY(WorkingDirectoryCases::makeFolders(root));
    QVERIFY(QDir::setCurrent(root + QStringLiteral("/current")));

    const auto key = freshKey();
    std::optional<QString> refused;
    try {
        m_table->start(
            command(QStringLiteral("Where"), QStringLiteral("pwd -P"), WorkingDirectoryCases::saved(directory, root)),
            key);
    } catch (const UserFacingError &error) {
        refused = userMessage(error);
    }
    if (!refusal.isEmpty()) {
        QCOMPARE(refused, std::optional<QString>(refusal));
        QVERIFY(m_table->jobs().empty());
        QVERIFY(!ChildReaper::hasChildren());
        return;
    }
    QCOMPARE(refused, std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!m_exits.isEmpty(), waitLimit);
    QCOMPARE(m_exits.first().message, QStringLiteral("Where exited with status 0"));
    QCOMPARE(readFile(m_table->logLocation(key)),
             (QFileInfo(root + u'/' + expected).canonicalFilePath() + u'\n').toUtf8());
}

void ManagedJobsTest::failedLaunchLeavesNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("directory"); // relative to the temporary folder
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("code"); // 0: the log folder's own error

    const QString sleeper = QStringLiteral("sleep 300");
    const std::optional<QString> none;
    QTest::newRow("missing working directory")
        << sleeper << std::optional<QString>(QStringLiteral("no such folder")) << Setup::none << ENOENT;
    QTest::newRow("working directory is a file")
        << sleeper << std::optional<QString>(QStringLiteral("plain file")) << Setup::none << ENOTDIR;
    QTest::newRow("log folder cannot be made") << sleeper << none << Setup::logRootIsFile << 0;
    QTest::newRow("log cannot be opened") << sleeper << none << Setup::logIsFolder << EISDIR;
    QTest::newRow("exit watch cannot be opened") << sleeper << none << Setup::descriptorsExhausted << EMFILE;
}

void ManagedJobsTest::failedLaunchLeavesNothing()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, directory);
    QFETCH(Setup, setup);
    QFETCH(int, code);

    const auto key = freshKey();
    {
        QFile plain(m_dir->filePath(QStringLiteral("plain file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("work")));
    if (setup == Setup::logRootIsFile) {
        QFile blocker(logRoot());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // The log this command is known to write to has become a folder.
    if (setup == Setup::logIsFolder)
        QVERIFY(QDir().mkpath(recordedLog(logRoot(), key, QStringLiteral("Doomed.log"))));
    std::optional<QString> given;
    if (directory)
        given = m_dir->filePath(*directory);

    const int before = openDescriptorCount();
    rlimit savedLimit{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &savedLimit) == 0);
    if (setup == Setup::descriptorsExhausted) {
        // No free slot left: the lowest free descriptor becomes the limit.
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(lowest >= 0);
        ::close(lowest);
        rlimit tight = savedLimit;
        tight.rlim_cur = rlim_t(lowest);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
    }

    int caught = -1;
    QString description;
    try {
        m_table->start(command(QStringLiteral("Doomed"), text, given), key);
    } catch (const PosixError &error) {
        caught = error.code();
        description = error.description();
    } catch (const UserFacingError &error) {
        caught = 0;
        description = error.description();
    }
    ::setrlimit(RLIMIT_NOFILE, &savedLimit);

    QCOMPARE(caught, code);
    QVERIFY(!description.isEmpty());
    QVERIFY(m_table->jobs().empty());
    QCOMPARE(openDescriptorCount(), before);
    if (setup == Setup::descriptorsExhausted) {
        // The shell was running and had to be taken down; whatever it had started yet is killed
        // with it and comes back here only as something to reap.
        QTRY_VERIFY_WITH_TIMEOUT(liveChildren().isEmpty(), waitLimit);
    } else {
        QVERIFY(!ChildReaper::hasChildren());
    }
    QTest::qWait(100); // time for an exit report that must not come
    QVERIFY(m_exits.isEmpty());
}

void ManagedJobsTest::nulIsRefusedBeforeAnythingRuns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("directory"); // relative to the temporary folder
    QTest::addColumn<QString>("message");

    // What a shell would run if the text were cut at the NUL: it leaves a trace.
    const QString cut = QStringLiteral("touch ../cut-ran");
    QTest::newRow("NUL inside the command")
        << cut + QChar(0) + QStringLiteral("/cache; sleep 300") << std::optional<QString>(QStringLiteral("work"))
        << QStringLiteral("This command contains a NUL character and was not run.");
    QTest::newRow("NUL inside the working directory")
        << cut << std::optional<QString>(QStringLiteral("work") + QChar(0) + QStringLiteral("/x"))
        << QStringLiteral("This command’s working directory contains a NUL character, so the command was not run.");
}

void ManagedJobsTest::nulIsRefusedBeforeAnythingRuns()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, directory);
    QFETCH(QString, message);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("work")));

    const auto key = freshKey();
    std::optional<QString> refusal;
    try {
        m_table->start(command(QStringLiteral("Clean"), text, m_dir->filePath(*directory)), key);
    } catch (const UserFacingError &error) {
        refusal = userMessage(error);
    }
    QCOMPARE(refusal, std::optional<QString>(message));
    QVERIFY(m_table->jobs().empty());
    QVERIFY(!ChildReaper::hasChildren());
    QVERIFY(!QDir(logRoot()).exists());
    QTest::qWait(100); // time for a command that must not run
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("cut-ran"))));
    QVERIFY(m_exits.isEmpty());
}

void ManagedJobsTest::standardInputIsEmpty()
{
    // Give this process a standard input with a line waiting, so inheriting it would show.
    int pipeEnds[2];
    QVERIFY(::pipe(pipeEnds) == 0);
    QCOMPARE(::write(pipeEnds[1], "leaked\n", 7), ssize_t(7));
    const int savedInput = ::dup(0);
    QVERIFY(savedInput >= 0);
    QVERIFY(::dup2(pipeEnds[0], 0) == 0);

    const auto key = freshKey();
    try {
        m_table->start(
            command(QStringLiteral("Read"), QStringLiteral("if read line; then echo \"got $line\"; else echo eof; fi")),
            key);
    } catch (...) {
    }
    ::dup2(savedInput, 0);
    ::close(savedInput);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    QVERIFY(m_table->jobs().contains(key));
    QTRY_VERIFY_WITH_TIMEOUT(!m_exits.isEmpty(), waitLimit);
    QCOMPARE(readFile(m_table->logLocation(key)), QByteArray("eof\n"));
}

void ManagedJobsTest::outputInterleavesAndAppends()
{
    const auto key = freshKey();
    const QString log = recordedLog(logRoot(), key, QStringLiteral("Talk.log"));
    {
        QFile earlier(log);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }

    const auto job =
        command(QStringLiteral("Talk"), QStringLiteral("echo one; echo two >&2; echo three; echo four >&2"));
    m_table->start(job, key);
    QTRY_VERIFY_WITH_TIMEOUT(m_exits.size() == 1, waitLimit);
    m_table->start(job, key);
    QTRY_VERIFY_WITH_TIMEOUT(m_exits.size() == 2, waitLimit);

    QCOMPARE(readFile(log), QByteArray("earlier\none\ntwo\nthree\nfour\none\ntwo\nthree\nfour\n"));
}

void ManagedJobsTest::logFileIsPrivate()
{
    const mode_t savedMask = ::umask(0);
    const auto key = freshKey();
    try {
        m_table->start(command(QStringLiteral("Quiet"), QStringLiteral("true")), key);
    } catch (...) {
    }
    ::umask(savedMask);
    QTRY_VERIFY_WITH_TIMEOUT(!m_exits.isEmpty(), waitLimit);

    struct stat info {};
    QVERIFY(::stat(QFile::encodeName(m_table->logLocation(key)).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    // The folders it makes on the way are private too.
    const QString projectFolder = QFileInfo(m_table->logLocation(key)).absolutePath();
    for (const QString &folder : {logRoot(), projectFolder}) {
        QVERIFY(::stat(QFile::encodeName(folder).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }
}

void ManagedJobsTest::inheritsNoOtherDescriptors()
{
    // A pipe end without close-on-exec: a job that kept it would hold the pipe open.
    int pipeEnds[2];
    QVERIFY(::pipe(pipeEnds) == 0);
    const auto key = freshKey();
    try {
        m_table->start(command(QStringLiteral("Hold"), QStringLiteral("sleep 300")), key);
    } catch (...) {
    }
    ::close(pipeEnds[1]);
    QVERIFY(m_table->jobs().contains(key));
    QVERIFY(::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK) == 0);
    char byte;
    const ssize_t got = ::read(pipeEnds[0], &byte, 1);
    ::close(pipeEnds[0]);
    QCOMPARE(got, ssize_t(0));
}

void ManagedJobsTest::exitMessages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("badge");

    QTest::newRow("exit code 3") << QStringLiteral("exit 3") << QStringLiteral("Build exited with status 3")
                                 << QStringLiteral("EXITED 3");
    QTest::newRow("exit code 1") << QStringLiteral("sh -c 'exit 1'") << QStringLiteral("Build exited with status 1")
                                 << QStringLiteral("EXITED 1");
    QTest::newRow("success") << QStringLiteral("true") << QStringLiteral("Build exited with status 0")
                             << QStringLiteral("EXITED 0");
    QTest::newRow("command the shell cannot run")
        << QStringLiteral("no-such-program-for-corvane-jobs") << QStringLiteral("Build exited with status 127")
        << QStringLiteral("EXITED 127");
    QTest::newRow("terminated") << QStringLiteral("kill -TERM $$; sleep 5")
                                << QStringLiteral("Build stopped by signal 15") << QStringLiteral("EXITED (signal 15)");
    QTest::newRow("killed") << QStringLiteral("kill -KILL $$; sleep 5") << QStringLiteral("Build stopped by signal 9")
                            << QStringLiteral("KILLED");
}

void ManagedJobsTest::exitMessages()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, badge);

    const int before = openDescriptorCount();
    const auto key = freshKey();
    m_table->start(command(QStringLiteral("Build"), text), key);
    QVERIFY(m_table->jobs().contains(key));
    QVERIFY(!m_table->ending(key));
    QTRY_VERIFY_WITH_TIMEOUT(!m_exits.isEmpty(), waitLimit);

    QCOMPARE(m_exits.first().project, key.project);
    QCOMPARE(m_exits.first().message, message);
    QVERIFY(m_table->jobs().empty());
    // Kept after the job has gone, for this command only, until it starts again.
    QVERIFY(m_table->ending(key));
    QCOMPARE(m_table->ending(key)->badge(), badge);
    QVERIFY(!m_table->ending(freshKey()));
    m_table->start(command(QStringLiteral("Build"), QStringLiteral("sleep 300")), key);
    QVERIFY(!m_table->ending(key));
    m_table->setStopGrace(std::chrono::milliseconds(100));
    m_table->stop(key);
    QTRY_VERIFY_WITH_TIMEOUT(m_table->jobs().empty(), waitLimit);
    QCOMPARE(openDescriptorCount(), before); // the exit watch is closed with its entry
    QTRY_VERIFY_WITH_TIMEOUT(!ChildReaper::hasChildren(), waitLimit);
}

void ManagedJobsTest::suspendingStopsTheWholeGroup()
{
    const auto key = freshKey();
    m_table->start(command(QStringLiteral("Pair"), QStringLiteral("sleep 300 & sleep 300 & wait")), key);
    const pid_t pid = m_table->jobs().at(key).pid;
    QTRY_VERIFY_WITH_TIMEOUT(liveMembers(pid).size() == 3, waitLimit);
    const QList<ProcessInfo> members = liveMembers(pid);
    bool grandchildren = false;
    for (const ProcessInfo &member : members)
        grandchildren |= member.parent == pid;
    QVERIFY(grandchildren);

    m_table->pause(key);
    QVERIFY(m_table->jobs().at(key).paused);
    QTRY_VERIFY_WITH_TIMEOUT(allStopped(members), waitLimit);
    m_table->pause(key); // already suspended: nothing to do

    m_table->resume(key);
    QVERIFY(!m_table->jobs().at(key).paused);
    QTRY_VERIFY_WITH_TIMEOUT(noneStopped(members), waitLimit);
    QCOMPARE(liveMembers(pid).size(), qsizetype(3));
    QVERIFY(m_exits.isEmpty());

    m_table->pause(freshKey()); // unknown key: nothing to do
}

void ManagedJobsTest::continuingARunningJobSendsNothing()
{
    const auto key = freshKey();
    m_table->start(
        command(QStringLiteral("Witness"), QStringLiteral("trap 'echo cont' CONT; while :; do sleep 1; done")), key);
    const pid_t pid = m_table->jobs().at(key).pid;
    QTRY_VERIFY_WITH_TIMEOUT(liveMembers(pid).size() == 2, waitLimit); // the trap is in place

    // Resuming a project continues its jobs; one that already runs must not be disturbed.
    m_table->resume(key);
    m_table->start(command(QStringLiteral("Witness"), QStringLiteral("true")), key);
    QTest::qWait(1500); // a full loop turn, in which the trap would have run
    QCOMPARE(readFile(m_table->logLocation(key)), QByteArray());
    QVERIFY(!m_table->jobs().at(key).paused);
}

void ManagedJobsTest::vanishedGroupIsIgnored()
{
    const auto key = freshKey();
    m_table->start(command(QStringLiteral("Gone"), QStringLiteral("sleep 300")), key);
    const pid_t pid = m_table->jobs().at(key).pid;
    // Someone else ends and reaps the whole group before the table hears of it.
    QVERIFY(::kill(-pid, SIGKILL) == 0);
    QCOMPARE(::waitpid(pid, nullptr, 0), pid);

    m_table->pause(key);
    QVERIFY(m_table->jobs().contains(key));
    QVERIFY(!m_table->jobs().at(key).paused);

    // The exit watch drops the entry; with nothing left to reap there is no message.
    QTRY_VERIFY_WITH_TIMEOUT(m_table->jobs().empty(), waitLimit);
    QTest::qWait(100); // time for a message that must not come
    QVERIFY(m_exits.isEmpty());
}

void ManagedJobsTest::stopEndsRunningAndSuspendedJobs()
{
    // The running job only logs the signals it gets and carries on, so a stray continue request
    // would show; the suspended one leaves with status 7 once it can act on the termination request.
    // (It traps nothing else: some shells drop a pending termination trap when a CONT trap runs.)
    const ManagedJobs::Key running = freshKey();
    const ManagedJobs::Key suspended = freshKey();
    m_table->start(command(QStringLiteral("Running"),
                           QStringLiteral("trap 'echo cont' CONT; trap 'echo term' TERM; while :; do sleep 1; done")),
                   running);
    m_table->start(
        command(QStringLiteral("Suspended"), QStringLiteral("trap 'echo term; exit 7' TERM; sleep 300 & wait")),
        suspended);
    const pid_t runningPid = m_table->jobs().at(running).pid;
    const pid_t suspendedPid = m_table->jobs().at(suspended).pid;
    // Once a sleep exists, the traps are in place.
    QTRY_VERIFY_WITH_TIMEOUT(liveMembers(runningPid).size() == 2 && liveMembers(suspendedPid).size() == 2, waitLimit);
    m_table->pause(suspended);
    QTRY_VERIFY_WITH_TIMEOUT(allStopped(liveMembers(suspendedPid)), waitLimit);

    m_table->setStopGrace(std::chrono::minutes(1)); // long enough not to end either one here
    m_table->stop();
    QVERIFY(m_table->jobs().contains(running));
    QVERIFY(m_table->jobs().contains(suspended));

    QTRY_VERIFY_WITH_TIMEOUT(!m_exits.isEmpty(), waitLimit);
    QCOMPARE(m_exits.first().message, QStringLiteral("Suspended exited with status 7"));
    QCOMPARE(readFile(m_table->logLocation(suspended)), QByteArray("term\n"));
    QTRY_VERIFY_WITH_TIMEOUT(liveMembers(suspendedPid).isEmpty(), waitLimit);

    // Some shells also report the killed sleep; only the trap lines matter.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(m_table->logLocation(running)).contains("term\n"), waitLimit);
    QTest::qWait(1500); // a full loop turn, in which any further trap would have run
    QVERIFY(!readFile(m_table->logLocation(running)).contains("cont"));
    QVERIFY(m_table->jobs().contains(running));
}

void ManagedJobsTest::inheritedSignalStateDoesNotShieldJobs_data()
{
    QTest::addColumn<bool>("ignore"); // otherwise blocked
    QTest::newRow("termination ignored by the application") << true;
    QTest::newRow("termination blocked by the application") << false;
}

void ManagedJobsTest::inheritedSignalStateDoesNotShieldJobs()
{
    QFETCH(bool, ignore);
    struct sigaction savedAction {};
    sigset_t savedMask;
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    if (ignore) {
        struct sigaction ignoring {};
        ignoring.sa_handler = SIG_IGN;
        QVERIFY(::sigaction(SIGTERM, &ignoring, &savedAction) == 0);
    } else {
        QVERIFY(::pthread_sigmask(SIG_BLOCK, &term, &savedMask) == 0);
    }
    const auto key = freshKey();
    try {
        m_table->start(command(QStringLiteral("Stubborn"), QStringLiteral("sleep 300")), key);
    } catch (...) {
    }
    if (ignore)
        ::sigaction(SIGTERM, &savedAction, nullptr);
    else
        ::pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);

    QVERIFY(m_table->jobs().contains(key));
    m_table->shutdown();
    QTRY_VERIFY_WITH_TIMEOUT(!m_exits.isEmpty(), waitLimit);
    QCOMPARE(m_exits.first().message, QStringLiteral("Stubborn stopped by signal 15"));
}

void ManagedJobsTest::discardingTheTableLeavesJobsAlone()
{
    const int before = openDescriptorCount();
    const auto key = freshKey();
    m_table->start(command(QStringLiteral("Survivor"), QStringLiteral("sleep 300")), key);
    const pid_t pid = m_table->jobs().at(key).pid;

    m_table.reset();
    QCOMPARE(openDescriptorCount(), before);
    QTest::qWait(200); // time for a stop that must not come
    const auto info = processInfo(pid);
    QVERIFY(info);
    QCOMPARE(info->state, 'S');

    // Its exit is nobody's business now: ending it must not reach the discarded table.
    QVERIFY(::kill(-pid, SIGTERM) == 0);
    QCOMPARE(::waitpid(pid, nullptr, 0), pid);
    QTest::qWait(100); // time for a report that must not come
    QVERIFY(m_exits.isEmpty());
}

void ManagedJobsTest::tableDiscardedByItsOwnExitReport()
{
    // The store may go away while it is being told about an exit; the watcher must not touch
    // the table afterwards.
    const auto key = freshKey();
    QString reported;
    connect(m_table.get(), &ManagedJobs::exited, this, [this, &reported](QUuid, QString message) {
        reported = message;
        m_table.reset();
    });
    m_table->start(command(QStringLiteral("Last"), QStringLiteral("exit 4")), key);
    QTRY_VERIFY_WITH_TIMEOUT(!m_table, waitLimit);
    QCOMPARE(reported, QStringLiteral("Last exited with status 4"));
    QTest::qWait(100); // let the released watcher go
}

void ManagedJobsTest::tableDiscardedWhileALeftoverWriterHasJustEnded()
{
    // The shell ends first; what it left in the background still writes to the log, then ends
    // while no event is handled, so the table's last read of the pipe is the one that meets its end.
    const auto key = freshKey();
    m_table->start(command(QStringLiteral("Trail"), QStringLiteral("(sleep 0.3; echo late) & echo first")), key);
    QTRY_VERIFY_WITH_TIMEOUT(m_exits.size() == 1, waitLimit);
    QVERIFY(m_table->jobs().empty());

    QVERIFY(ChildReaper::reapAll(std::chrono::milliseconds(waitLimit)));

    m_table.reset();
    QCOMPARE(readFile(ManagedJobs::logFolder(logRoot(), key.project) + QStringLiteral("/Trail.log")),
             QByteArray("first\nlate\n"));
}

// A previous run of the application: records its jobs for logRoot, and is then killed without
// a chance to do anything else. Starts one job "Serve" under key and prints its pid.
void ManagedJobsTest::jobsOfACrashedRunAreAdopted()
{
    const auto key = freshKey();
    const QString marker = m_dir->filePath(QStringLiteral("second-ran"));
    QProcess crashed;
    crashed.setProgram(QCoreApplication::applicationFilePath());
    crashed.setArguments({QStringLiteral("--run-job"), logRoot(), Uuid::text(key.project), Uuid::text(key.command),
                          QStringLiteral("sleep 300 & wait")});
    crashed.start();
    QVERIFY(crashed.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(crashed.canReadLine() || crashed.state() != QProcess::Running, waitLimit);
    const pid_t pid = pid_t(crashed.readLine().trimmed().toInt());
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(liveMembers(pid).size() == 2, waitLimit);
    QVERIFY(::kill(pid_t(crashed.processId()), SIGKILL) == 0);
    QVERIFY(crashed.waitForFinished(waitLimit));
    const QList<ProcessInfo> members = liveMembers(pid);
    QCOMPARE(members.size(), qsizetype(2)); // the group outlived its application

    // The next run finds it.
    m_table = std::make_unique<ManagedJobs>(logRoot());
    connect(m_table.get(), &ManagedJobs::exited, this, [this](QUuid project, QString message) {
        m_exits.append({project, message});
    });
    QCOMPARE(m_table->jobs().size(), size_t(1));
    QVERIFY(m_table->jobs().contains(key));
    QCOMPARE(m_table->jobs().at(key).pid, pid);
    QCOMPARE(m_table->jobs().at(key).name, QStringLiteral("Serve"));
    QVERIFY(!m_table->jobs().at(key).paused);
    // Kept up to date, and private.
    const QString records = ManagedJobs::recordLocation(logRoot());
    QVERIFY(records.startsWith(m_runtime.path() + u'/'));
    QCOMPARE(QFile(records).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    m_table->pause(key);
    QTRY_VERIFY_WITH_TIMEOUT(allStopped(members), waitLimit);

    // Resuming continues the adopted job instead of starting a second copy.
    m_table->start(command(QStringLiteral("Serve"), QStringLiteral("touch '%1'; sleep 300").arg(marker)), key);
    QTRY_VERIFY_WITH_TIMEOUT(noneStopped(members), waitLimit);
    QTest::qWait(200); // time for a second start that must not come
    QVERIFY(!QFile::exists(marker));
    QCOMPARE(liveMembers(pid).size(), qsizetype(2));
    QCOMPARE(m_table->jobs().size(), size_t(1));

    m_table->shutdown();
    QTRY_VERIFY_WITH_TIMEOUT(liveMembers(pid).isEmpty(), waitLimit);
    QTRY_VERIFY_WITH_TIMEOUT(m_table->jobs().empty(), waitLimit);
    QCOMPARE(m_exits.size(), qsizetype(1));
    QCOMPARE(m_exits.first().project, key.project);
    QVERIFY2(m_exits.first().message.startsWith(QStringLiteral("Serve ")), qPrintable(m_exits.first().message));
    QVERIFY(!QFile::exists(records));
}

// A job whose application crashed goes on, and what it prints meanwhile waits for the next run.
void ManagedJobsTest::outputWhileNoCopyRunsReachesTheLog()
{
    const auto key = freshKey();
    const QString go = m_dir->filePath(QStringLiteral("go"));
    QProcess crashed;
    crashed.setProgram(QCoreApplication::applicationFilePath());
    crashed.setArguments(
        {QStringLiteral("--run-job"), logRoot(), Uuid::text(key.project), Uuid::text(key.command),
         QStringLiteral("echo before; while [ ! -e '%1' ]; do sleep 0.05; done; echo while away; sleep 300").arg(go)});
    crashed.start();
    QVERIFY(crashed.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(crashed.canReadLine() || crashed.state() != QProcess::Running, waitLimit);
    const pid_t pid = pid_t(crashed.readLine().trimmed().toInt());
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(ManagedJobs::logFolder(logRoot(), key.project) + QStringLiteral("/Serve.log")) ==
                                 "before\n",
                             waitLimit);
    QVERIFY(::kill(pid_t(crashed.processId()), SIGKILL) == 0);
    QVERIFY(crashed.waitForFinished(waitLimit));

    // Printed with no copy of the application reading: the job neither dies nor loses it.
    QVERIFY(QFile(go).open(QIODevice::WriteOnly));
    const auto printed = [pid] {
        for (const ProcessInfo &member : liveMembers(pid)) {
            if (readFile(QStringLiteral("/proc/%1/cmdline").arg(member.pid)) == QByteArray("sleep\0"
                                                                                           "300\0",
                                                                                           10))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(printed(), waitLimit);
    QCOMPARE(readFile(ManagedJobs::logFolder(logRoot(), key.project) + QStringLiteral("/Serve.log")),
             QByteArray("before\n"));

    m_table = std::make_unique<ManagedJobs>(logRoot());
    QVERIFY(m_table->jobs().contains(key));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_table->logLocation(key)), QByteArray("before\nwhile away\n"), waitLimit);
}

void ManagedJobsTest::discardedTableKeepsOnlyRunningJobsOnRecord()
{
    const auto alive = freshKey();
    const auto ended = freshKey();
    m_table->start(command(QStringLiteral("Alive"), QStringLiteral("sleep 300")), alive);
    m_table->start(command(QStringLiteral("Ended"), QStringLiteral("exit 0")), ended);
    const pid_t alivePid = m_table->jobs().at(alive).pid;
    const pid_t endedPid = m_table->jobs().at(ended).pid;
    // Ended before the table could hear of it: no event is handled while waiting.
    QDeadlineTimer deadline(waitLimit);
    while (processInfo(endedPid) && processInfo(endedPid)->state != 'Z' && !deadline.hasExpired())
        QThread::msleep(10);
    QCOMPARE(processInfo(endedPid)->state, 'Z');
    QCOMPARE(m_table->jobs().size(), size_t(2));

    m_table.reset();
    QFile records(ManagedJobs::recordLocation(logRoot()));
    QVERIFY(records.open(QIODevice::ReadOnly));
    const QJsonArray listed =
        QJsonDocument::fromJson(records.readAll()).object().value(QStringLiteral("jobs")).toArray();
    QCOMPARE(listed.size(), qsizetype(1));
    QCOMPARE(listed.first().toObject().value(QStringLiteral("group")).toInteger(), qint64(alivePid));

    m_table = std::make_unique<ManagedJobs>(logRoot());
    QCOMPARE(m_table->jobs().size(), size_t(1));
    QCOMPARE(m_table->jobs().at(alive).pid, alivePid);
}

void ManagedJobsTest::recordsOfEndedJobsAreForgotten_data()
{
    QTest::addColumn<bool>("pidAlive"); // else the recorded leader is gone
    QTest::newRow("the group is gone") << false;
    QTest::newRow("the pid now belongs to another process") << true;
}

void ManagedJobsTest::recordsOfEndedJobsAreForgotten()
{
    QFETCH(bool, pidAlive);
    // A live group leader of this run stands for a process that got a recorded pid again.
    const auto running = freshKey();
    m_table->start(command(QStringLiteral("Other"), QStringLiteral("sleep 300")), running);
    pid_t pid = m_table->jobs().at(running).pid;
    quint64 started = m_table->jobs().at(running).started;
    QVERIFY(started > 0);
    if (!pidAlive) {
        QVERIFY(::kill(-pid, SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_table->jobs().empty(), waitLimit);
    } else {
        started -= 1;
    }

    const QString otherRoot = m_dir->filePath(QStringLiteral("Other Logs"));
    const QString records = ManagedJobs::recordLocation(otherRoot);
    {
        const auto key = freshKey();
        const QJsonObject record{
            {QStringLiteral("group"), qint64(pid)},
            {QStringLiteral("started"), qint64(started)},
            {QStringLiteral("project"), Uuid::text(key.project)},
            {QStringLiteral("command"), Uuid::text(key.command)},
            {QStringLiteral("name"), QStringLiteral("Old")},
            {QStringLiteral("commandLine"),
             QString::fromLatin1(m_table->jobs().contains(running) ? m_table->jobs().at(running).commandLine.toBase64()
                                                                   : QByteArray("c2g=") /* "sh" */)}};
        QFile file(records);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("jobs"), QJsonArray{record}}}).toJson());
        // Private, as the application writes it: only the process is wrong.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    const ManagedJobs next(otherRoot);
    QVERIFY(next.jobs().empty());
    QVERIFY(!QFile::exists(records));
    if (pidAlive) {
        const auto info = processInfo(pid);
        QVERIFY(info && info->state != 'T');
        QVERIFY(m_table->jobs().contains(running));
    }
}

void ManagedJobsTest::jobIgnoringTerminationIsKilledAfterTheGrace_data()
{
    QTest::addColumn<bool>("loopEnded"); // else the event loop still runs while the jobs end
    QTest::newRow("stop while the window is up") << false;
    QTest::newRow("shutdown after the event loop ended") << true;
}

void ManagedJobsTest::jobIgnoringTerminationIsKilledAfterTheGrace()
{
    QFETCH(bool, loopEnded);
    m_table->setStopGrace(std::chrono::milliseconds(300));
    const auto key = freshKey();
    // Only notes the request; its sleep ends on it, the loop goes on.
    m_table->start(
        command(QStringLiteral("Stubborn"), QStringLiteral("trap 'echo term' TERM; while :; do sleep 1; done")), key);
    const pid_t pid = m_table->jobs().at(key).pid;
    QTRY_VERIFY_WITH_TIMEOUT(liveMembers(pid).size() == 2, waitLimit); // the trap is in place

    bool stopped = false;
    connect(m_table.get(), &ManagedJobs::stopped, this, [&stopped] { stopped = true; });
    if (loopEnded) {
        m_table->shutdown();
        QVERIFY(processInfo(pid) == std::nullopt || processInfo(pid)->state == 'Z');
    } else {
        m_table->stop();
        // Nothing waits: the job is still there and the caller hears of the end later.
        QVERIFY(!stopped);
        QVERIFY(!liveMembers(pid).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(stopped, waitLimit);
    }
    QTRY_VERIFY_WITH_TIMEOUT(liveMembers(pid).isEmpty(), waitLimit);
    QTRY_VERIFY_WITH_TIMEOUT(!m_exits.isEmpty(), waitLimit);
    QCOMPARE(m_exits.first().message, QStringLiteral("Stubborn stopped by signal 9"));
    const QByteArray logged = readFile(m_table->logLocation(key));
    QVERIFY2(logged.startsWith("term\n") || logged.contains("\nterm\n"), logged.constData()); // it was asked first
    QVERIFY(m_table->jobs().empty());
    // Nothing is left on record for the next run to adopt.
    QVERIFY(!QFile::exists(ManagedJobs::recordLocation(logRoot())));
}

void ManagedJobsTest::logIsCutAtTheLimit_data()
{
    QTest::addColumn<int>("runs");
    QTest::newRow("one run printing past the limit") << 1;
    QTest::newRow("runs appending to the same log") << 3;
}

void ManagedJobsTest::logIsCutAtTheLimit()
{
    QFETCH(int, runs);
    constexpr qint64 limit = 64 * 1024;
    constexpr int lines = 5000; // about 270 KB a run
    m_table->setLogLimit(limit);
    QByteArray printed;
    for (int line = 0; line < lines; ++line)
        printed += "line " + QByteArray::number(line) + " ..........................................\n";

    const auto key = freshKey();
    const auto job = command(QStringLiteral("Chatty"),
                             QStringLiteral("i=0; while [ $i -lt %1 ]; do echo \"line $i "
                                            "..........................................\"; i=$((i+1)); done")
                                 .arg(lines));
    for (int run = 1; run <= runs; ++run) {
        m_table->start(job, key);
        QTRY_VERIFY_WITH_TIMEOUT(m_exits.size() == run, waitLimit);
        QCOMPARE(m_exits.last().message, QStringLiteral("Chatty exited with status 0"));
    }

    const QString log = m_table->logLocation(key);
    const QByteArray current = readFile(log);
    const QByteArray previous = readFile(log + QStringLiteral(".1"));
    QVERIFY2(current.size() <= limit, QByteArray::number(current.size()).constData());
    QCOMPARE(previous.size(), limit);
    // Together they are the latest output, whole and in order.
    QVERIFY((previous + current).size() > limit);
    QVERIFY(printed.repeated(runs).endsWith(previous + current));
    QVERIFY(!QFile::exists(log + QStringLiteral(".2")));
}

void ManagedJobsTest::logIsNeverReachedThroughALink_data()
{
    QTest::addColumn<QString>("planted"); // "log" or "folder": what is replaced by a link
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QString>("message"); // %1: the link's path

    QTest::newRow("log links to a file") << QStringLiteral("log") << true
                                         << QStringLiteral(
                                                "The log “%1” is a symbolic link, so the command was not run.");
    QTest::newRow("log is a dangling link")
        << QStringLiteral("log") << false
        << QStringLiteral("The log “%1” is a symbolic link, so the command was not run.");
    QTest::newRow("log folder links elsewhere")
        << QStringLiteral("folder") << true
        << QStringLiteral("The log folder “%1” is a symbolic link, so the command was not run.");
}

void ManagedJobsTest::logIsNeverReachedThroughALink()
{
    QFETCH(QString, planted);
    QFETCH(bool, targetExists);
    QFETCH(QString, message);

    const auto key = freshKey();
    const QString folder = ManagedJobs::logFolder(logRoot(), key.project);
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const QString victim = elsewhere + QStringLiteral("/victim");
    if (targetExists) {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep\n");
    }
    QString link;
    if (planted == QStringLiteral("log")) {
        link = recordedLog(logRoot(), key, QStringLiteral("Leak.log"));
        QVERIFY(QFile::link(victim, link));
    } else {
        QVERIFY(QDir().mkpath(logRoot()));
        link = folder;
        QVERIFY(QFile::link(elsewhere, link));
    }

    std::optional<QString> refusal;
    try {
        m_table->start(command(QStringLiteral("Leak"), QStringLiteral("echo secret")), key);
    } catch (const UserFacingError &error) {
        refusal = userMessage(error);
    }
    QCOMPARE(refusal, std::optional<QString>(message.arg(link)));
    QVERIFY(m_table->jobs().empty());
    QVERIFY(!ChildReaper::hasChildren());
    QTest::qWait(100); // time for a write that must not come
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             targetExists ? QStringList{QStringLiteral("victim")} : QStringList{});
    if (targetExists)
        QCOMPARE(readFile(victim), QByteArray("keep\n"));
    QVERIFY(m_exits.isEmpty());
}

void ManagedJobsTest::forgedRecordsAreNotAdopted_data()
{
    QTest::addColumn<bool>("commandLine");             // else the record has none
    QTest::addColumn<QByteArray>("forgedCommandLine"); // used instead of the real one when given
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("viaLink");
    QTest::addColumn<bool>("otherOwner");

    QTest::newRow("written by hand") << false << QByteArray() << 0600 << false << false;
    QTest::newRow("another command line")
        << true << QByteArray("/bin/sh\0-c\0sleep 300\0", 22) << 0600 << false << false;
    QTest::newRow("readable by others") << true << QByteArray() << 0644 << false << false;
    QTest::newRow("a link to a record") << true << QByteArray() << 0600 << true << false;
    QTest::newRow("another user's file") << true << QByteArray() << 0600 << false << true;
}

void ManagedJobsTest::forgedRecordsAreNotAdopted()
{
    QFETCH(bool, commandLine);
    QFETCH(QByteArray, forgedCommandLine);
    QFETCH(int, mode);
    QFETCH(bool, viaLink);
    QFETCH(bool, otherOwner);

    // A process group of its own that the application never started.
    pid_t pid = 0;
    {
        posix_spawnattr_t attributes;
        QCOMPARE(posix_spawnattr_init(&attributes), 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        char sleepName[] = "sleep";
        char seconds[] = "300";
        char *const arguments[] = {sleepName, seconds, nullptr};
        const int rc = posix_spawnp(&pid, "sleep", nullptr, &attributes, arguments, environ);
        posix_spawnattr_destroy(&attributes);
        QCOMPARE(rc, 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).startsWith("sleep"), waitLimit);
    const QByteArray realCommandLine = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    const std::optional<ProcessStat> stat = ProcessStat::read(pid);
    QVERIFY(stat && stat->group == pid);

    // Everything a record of this run's jobs would hold, the leader's start time included.
    const auto key = freshKey();
    QJsonObject record{{QStringLiteral("group"), qint64(pid)},
                       {QStringLiteral("started"), qint64(stat->startTicks)},
                       {QStringLiteral("project"), Uuid::text(key.project)},
                       {QStringLiteral("command"), Uuid::text(key.command)},
                       {QStringLiteral("name"), QStringLiteral("Forged")}};
    if (commandLine) {
        const QByteArray shown = forgedCommandLine.isEmpty() ? realCommandLine : forgedCommandLine;
        record.insert(QStringLiteral("commandLine"), QString::fromLatin1(shown.toBase64()));
    }
    const QString records = ManagedJobs::recordLocation(logRoot());
    const QString written = viaLink ? m_dir->filePath(QStringLiteral("record.json")) : records;
    {
        QFile file(written);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("jobs"), QJsonArray{record}}}).toJson());
    }
    QVERIFY(::chmod(QFile::encodeName(written).constData(), mode_t(mode)) == 0);
    if (viaLink)
        QVERIFY(QFile::link(written, records));
    if (otherOwner && ::chown(QFile::encodeName(written).constData(), 65534, 65534) != 0)
        QSKIP("only root can give a file to another user");

    m_table = std::make_unique<ManagedJobs>(logRoot());
    QVERIFY(m_table->jobs().empty());
    // Neither paused nor ended with the table's jobs.
    m_table->pause(key);
    m_table->setStopGrace(std::chrono::milliseconds(100));
    m_table->shutdown();
    QTest::qWait(300); // past the grace: the job is neither stopped nor ended
    const auto info = processInfo(pid);
    QVERIFY(info);
    QCOMPARE(info->state, 'S');
}

void ManagedJobsTest::stopOneEndsItsWholeGroup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("badge");
    QTest::newRow("a shell and two sleeps")
        << QStringLiteral("sleep 300 & sleep 300 & wait") << QStringLiteral("EXITED (signal 15)");
    // The shell leaves at once; what it started ignores the request and is killed after the grace.
    QTest::newRow("a member outlives the shell")
        << QStringLiteral("(trap '' TERM; sleep 300) & wait") << QStringLiteral("EXITED (signal 15)");
    QTest::newRow("the shell ignores the request")
        << QStringLiteral("trap '' TERM; sleep 300 & wait") << QStringLiteral("KILLED");
}

void ManagedJobsTest::stopOneEndsItsWholeGroup()
{
    QFETCH(QString, text);
    QFETCH(QString, badge);
    const auto key = freshKey();
    const auto other = freshKey();
    m_table->start(command(QStringLiteral("Pair"), text), key);
    m_table->start(command(QStringLiteral("Bystander"), QStringLiteral("sleep 300")), other);
    const pid_t pid = m_table->jobs().at(key).pid;
    const pid_t bystander = m_table->jobs().at(other).pid;
    QTRY_VERIFY_WITH_TIMEOUT(liveMembers(pid).size() >= 2 && liveMembers(bystander).size() == 2, waitLimit);
    QTRY_VERIFY_WITH_TIMEOUT(settled(pid), waitLimit);

    m_table->setStopGrace(std::chrono::milliseconds(300));
    m_table->pause(key); // a suspended job is stopped as well
    m_table->stop(key);
    m_table->stop(key); // asked twice: nothing more happens
    QTRY_VERIFY_WITH_TIMEOUT(liveMembers(pid).isEmpty(), waitLimit);
    QTRY_VERIFY_WITH_TIMEOUT(!m_table->jobs().contains(key), waitLimit);
    QCOMPARE(m_table->ending(key)->badge(), badge);
    // Only that job.
    QVERIFY(m_table->jobs().contains(other));
    QCOMPARE(liveMembers(bystander).size(), qsizetype(2));
}

void ManagedJobsTest::restartWaitsForTheOldGroup_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ends when asked") << QStringLiteral("echo started; sleep 300 & wait");
    QTest::newRow("a member outlives the shell") << QStringLiteral("echo started; (trap '' TERM; sleep 300) & wait");
}

void ManagedJobsTest::restartWaitsForTheOldGroup()
{
    QFETCH(QString, text);
    const auto key = freshKey();
    // Nothing runs yet: restarting starts it.
    m_table->restart(command(QStringLiteral("Dev server"), text), key);
    QVERIFY(m_table->jobs().contains(key));
    const pid_t first = m_table->jobs().at(key).pid;
    QTRY_VERIFY_WITH_TIMEOUT(liveMembers(first).size() == 2 && settled(first), waitLimit);

    // A dev server that starts while its old self still holds the port fails: the new job starts
    // only once nothing of the old group is left.
    m_table->setStopGrace(std::chrono::milliseconds(400));
    QList<qsizetype> oldMembersAtStart;
    connect(m_table.get(), &ManagedJobs::changed, this, [&] {
        if (m_table->jobs().contains(key) && m_table->jobs().at(key).pid != first)
            oldMembersAtStart.append(liveMembers(first).size());
    });
    m_table->restart(command(QStringLiteral("Dev server"), text), key);
    QTRY_VERIFY_WITH_TIMEOUT(m_table->jobs().contains(key) && m_table->jobs().at(key).pid != first, waitLimit);
    QCOMPARE(oldMembersAtStart.value(0, -1), qsizetype(0));
    const pid_t second = m_table->jobs().at(key).pid;
    QTRY_VERIFY_WITH_TIMEOUT(liveMembers(second).size() == 2, waitLimit);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_table->logLocation(key)), QByteArray("started\nstarted\n"), waitLimit);
    QCOMPARE(m_table->jobs().size(), size_t(1));

    // A stop while a restart waits cancels the restart.
    m_table->restart(command(QStringLiteral("Dev server"), text), key);
    m_table->stop(key);
    QTRY_VERIFY_WITH_TIMEOUT(liveMembers(second).isEmpty() && m_table->jobs().empty(), waitLimit);
    QTest::qWait(300); // time for a restart that must not come
    QVERIFY(m_table->jobs().empty());
    QVERIFY(m_table->restarts().empty());
}

void ManagedJobsTest::confirmationTexts_data()
{
    QTest::addColumn<QStringList>("jobs");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("none") << QStringList() << QString() << QString();
    QTest::newRow("one") << QStringList{"Dev server"} << "Its running background job “Dev server” will be stopped."
                         << "Its background job “Dev server” was stopped.";
    QTest::newRow("two") << QStringList{"Dev server", "Watch"}
                         << "Its 2 running background jobs, “Dev server” and “Watch”, will be stopped."
                         << "Its 2 background jobs, “Dev server” and “Watch”, were stopped.";
    QTest::newRow("three, one with a placeholder in its name")
        << QStringList{"A", "B %1", "C"} << "Its 3 running background jobs, “A”, “B %1” and “C”, will be stopped."
        << "Its 3 background jobs, “A”, “B %1” and “C”, were stopped.";
}

void ManagedJobsTest::confirmationTexts()
{
    QFETCH(QStringList, jobs);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QCOMPARE(JobNotices::deleteNotice(jobs), before);
    QCOMPARE(JobNotices::stoppedNotice(jobs), after);
    QCOMPARE(JobNotices::deleteQuestion(QStringLiteral("Web")), QStringLiteral("Delete “Web”?"));
    QCOMPARE(JobNotices::removeQuestion(QStringLiteral("Dev server")), QStringLiteral("Remove “Dev server”?"));
    QCOMPARE(JobNotices::removeNotice(), QStringLiteral("Its background job is running and will be stopped."));
    QCOMPARE(JobNotices::alreadyRunning(QStringLiteral("Dev server")), QStringLiteral("Dev server is already running"));

    // The names come from the shelf, in its order, for the commands that have a job.
    Project project;
    project.name = QStringLiteral("Web");
    for (const QString &title : jobs)
        project.commands.push_back(command(title, QStringLiteral("sleep 300")));
    project.commands.push_back(command(QStringLiteral("Idle"), QStringLiteral("true")));
    for (auto it = project.commands.rbegin() + 1; it != project.commands.rend(); ++it)
        m_table->start(*it, ManagedJobs::Key{project.id, it->id});
    QCOMPARE(JobNotices::runningJobTitles(project, *m_table), jobs);
}

// Stands in for an earlier run of the application in jobsOfACrashedRunAreAdopted.
int runJobThenWait(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ManagedJobs table(QString::fromLocal8Bit(argv[2]));
    const ManagedJobs::Key key{QUuid::fromString(QLatin1String(argv[3])), QUuid::fromString(QLatin1String(argv[4]))};
    table.start(command(QStringLiteral("Serve"), QString::fromLocal8Bit(argv[5])), key);
    std::printf("%d\n", int(table.jobs().at(key).pid));
    std::fflush(stdout);
    return app.exec();
}

int main(int argc, char *argv[])
{
    if (argc == 6 && qstrcmp(argv[1], "--run-job") == 0)
        return runJobThenWait(argc, argv);
    QCoreApplication app(argc, argv);
    ManagedJobsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_jobs.moc"
