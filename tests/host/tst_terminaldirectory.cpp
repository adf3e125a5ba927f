// A terminal's folder from /proc: on fixture trees built here, and on real shells running on
// pseudo-terminals under script(1).
#include "platform/linux/TerminalDirectory.h"
#include "support/ChildReaper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QDeadlineTimer>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>

namespace {

// Builds one line in the layout of /proc/<pid>/stat: pid, name in parentheses, state, parent,
// group, a session fixed at 1, terminal number and foreground group. Fixed filler fields follow,
// then ticks as the start time in field 22. All fields after it are filler too.
QByteArray statLine(qint64 pid, const QByteArray &name, qint64 parent, qint64 group, qint64 tty, qint64 foreground,
                    quint64 ticks)
{
    // pid (comm) state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime
    // stime cutime cstime priority nice threads itrealvalue starttime vsize …
    return QByteArray::number(pid) + " (" + name + ") S " + QByteArray::number(parent) + ' ' +
           QByteArray::number(group) + " 1 " + QByteArray::number(tty) + ' ' + QByteArray::number(foreground) +
           " 4194560 100 0 0 0 5 3 0 0 20 0 1 0 " + QByteArray::number(ticks) + " 1000000 200 18446744073709551615\n";
}

// Answers an empty array when the file cannot be opened, as for a process that has ended or a pid
// that was never there.
QByteArray readStat(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Children of pid, from /proc.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    // Entries such as "self" fail the number conversion. They still reach readStat as pid 0, whose
    // stat does not exist, so `ok` alone rejects them.
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 child = name.toLongLong(&ok);
        const QByteArray line = readStat(child);
        // The last ')' is used because a name may itself hold parentheses and spaces. For "43 (a)
        // (b ) c) S 7 …" the last one closes the name.
        const qsizetype close = line.lastIndexOf(')');
        // Skipping ") " leaves "S 7 …", so field 1 is the parent. `value` gives an empty array on
        // a short line, which converts to 0 and matches no real pid.
        if (ok && close > 0 && line.mid(close + 2).split(' ').value(1).toLongLong() == pid)
            children.append(child);
    }
    return children;
}

} // namespace

// Tests run as Qt Test slots. initTestCase points HOME at a temporary folder for the whole run.
// cleanup runs after every test function and data row, ending the terminals and shells that it
// started.
class TestTerminalDirectory : public QObject {
    Q_OBJECT

private:
    // Serves as HOME during the run, and as the "home" target in the fixture trees.
    QTemporaryDir m_home;
    // Restored in cleanupTestCase, so HOME is changed only while the tests run.
    QByteArray m_savedHome;
    // Each terminal is parented to the test object, and cleanup kills and deletes each one.
    QList<QProcess *> m_terminals;
    // Every pid sleeperIn has seen below a terminal. cleanup kills these directly, because ending
    // the terminal does not reach them.
    QList<qint64> m_shells;

    // A terminal (script) whose shell runs line with /bin/sh; answers its pid, or 0 after a
    // skip or failure.
    qint64 startTerminal(const QString &line)
    {
        const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
        // No script(1): answers 0 without creating a process.
        if (script.isEmpty())
            return 0;
        auto *terminal = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
        terminal->setProcessEnvironment(environment);
        // Input and output go to the null device, so nothing is read from the test and no unread
        // output piles up.
        terminal->setStandardInputFile(QProcess::nullDevice());
        terminal->setStandardOutputFile(QProcess::nullDevice());
        // -q keeps script quiet, -f flushes and -c runs the line. The typescript goes to
        // /dev/null, so no file is left behind.
        terminal->start(script, {QStringLiteral("-qfc"), line, QStringLiteral("/dev/null")});
        // Recorded before the start is checked, so cleanup also removes a terminal that failed to
        // start.
        m_terminals.append(terminal);
        // The pid is script's own, the top of the tree that sleeperIn and ofTerminal search.
        return terminal->waitForStarted() ? terminal->processId() : 0;
    }

    // The process running sleep below the terminal (the shell after exec, or its job), once it
    // runs in folder; 0 when it does not come.
    qint64 sleeperIn(qint64 terminal, const QString &folder)
    {
        qint64 found = 0;
        (void)QTest::qWaitFor(
            [&] {
                // Breadth first: the list grows while it is walked. Only the first 16 entries are
                // expanded, which bounds the search in a deep tree.
                QList<qint64> below = childrenOf(terminal);
                for (qsizetype i = 0; i < below.size() && i < 16; ++i)
                    below += childrenOf(below.at(i));
                for (qint64 pid : std::as_const(below)) {
                    // Every descendant is remembered, not just the sleeper, so cleanup can kill
                    // intermediate shells too.
                    if (!m_shells.contains(pid))
                        m_shells.append(pid);
                    // The process qualifies only when its name is sleep and its cwd link points
                    // exactly at folder.
                    if (readStat(pid).contains("(sleep)") &&
                        QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget() == folder) {
                        found = pid;
                        return true;
                    }
                }
                return false;
            },
            10000);
        return found;
    }

    bool haveScript()
    {
        if (!QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
            return true;
        // On CI a missing script(1) ends the whole run instead of letting the tests skip.
        if (qgetenv("CI") == "true")
            qFatal("script(1) is missing");
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Shells whose terminal ended come to us, not to an init that never reaps them.
        QVERIFY(ChildReaper::adopt());
        m_savedHome = qgetenv("HOME");
        // Set before any test, so the "home" rows and refusesFolders compare against this folder.
        qputenv("HOME", QFile::encodeName(m_home.path()));
    }

    void cleanup()
    {
        // The shells live in sessions of their own: end them by pid, then the terminals.
        for (qint64 pid : std::as_const(m_shells))
            ::kill(pid_t(pid), SIGKILL);
        for (QProcess *terminal : std::as_const(m_terminals)) {
            // Kills each terminal and waits up to 5 s before deleting it, so the QProcess is not
            // destroyed while it is still running.
            terminal->kill();
            terminal->waitForFinished(5000);
            delete terminal;
        }
        m_terminals.clear();
        // Collect the ones that came to us; the others were their terminal's to collect.
        QDeadlineTimer deadline(5000);
        for (qint64 pid : std::as_const(m_shells)) {
            // WNOHANG answers 0 only for a child of ours that has not yet been collected. Any
            // other pid gives -1 and leaves the loop at once. One 5 s deadline is shared by all
            // pids.
            while (::waitpid(pid_t(pid), nullptr, WNOHANG) == 0 && !deadline.hasExpired())
                QThread::msleep(10);
        }
        m_shells.clear();
    }

    void cleanupTestCase() { qputenv("HOME", m_savedHome); }

    void foregroundGroup_data()
    {
        QTest::addColumn<QByteArray>("line");
        // A group of 0 stands for "no answer", since the comparison uses value_or(0).
        QTest::addColumn<qint64>("group"); // 0: none

        QTest::newRow("plain") << statLine(42, "bash", 7, 42, 34816, 51, 10) << qint64(51);
        // A tpgid of -1 is an answer in itself, not a missing one.
        QTest::newRow("no terminal") << statLine(42, "daemon", 1, 42, 0, -1, 10) << qint64(-1);
        // The stat line reads "43 (a) (b ) c) S 7 43 1 34816 60 …". Splitting at the last ')'
        // gives 60.
        QTest::newRow("name with spaces and parentheses")
            << statLine(43, "a) (b ) c", 7, 43, 34816, 60, 10) << qint64(60);
        // The line ends before the foreground field, so there is no answer.
        QTest::newRow("cut short") << QByteArray("44 (cut) S 1 44 1") << qint64(0);
        QTest::newRow("no name") << QByteArray("45 S 1 45 1 34816 45") << qint64(0);
        QTest::newRow("empty") << QByteArray() << qint64(0);
    }

    void foregroundGroup()
    {
        QFETCH(QByteArray, line);
        QFETCH(qint64, group);
        QCOMPARE(TerminalDirectory::foregroundGroup(line).value_or(0), group);
    }

    // Trees of fixture processes below terminal 100. Each row: "pid parent group tty foreground
    // ticks cwd", cwd one of work, other, home, root, gone, or - for none.
    // ofTerminal gives the folder of the one terminal, ofEveryTerminal the folders of all of them.
    void fixtureTrees_data()
    {
        QTest::addColumn<QStringList>("processes");
        QTest::addColumn<QString>("folder");    // "" for none
        QTest::addColumn<QStringList>("every"); // the folders of every terminal, each once

        QTest::newRow("the shell in the foreground")
            << QStringList{"101 100 101 34816 101 5 work"} << "work" << QStringList{"work"};
        QTest::newRow("a job in the foreground")
            << QStringList{"101 100 101 34816 102 5 other", "102 101 102 34816 102 6 work"} << "work"
            << QStringList{"work"};
        // Group 105 has no process 105. Among its members, 106 started at tick 7, before 107 at
        // tick 9. So 106's folder wins, although 107 is listed first.
        QTest::newRow("the job's leader has ended: its oldest member")
            << QStringList{"101 100 101 34816 105 5 other", "107 101 105 34816 105 9 other",
                           "106 101 105 34816 105 7 work"}
            << "work" << QStringList{"work"};
        QTest::newRow("two children on one terminal")
            << QStringList{"101 100 101 34816 101 5 work", "102 100 101 34816 101 6 other"} << "work"
            << QStringList{"work"};
        // Two terminal numbers: ofTerminal has no single answer, while ofEveryTerminal still lists
        // "work" once.
        QTest::newRow("children on two terminals")
            << QStringList{"101 100 101 34816 101 5 work", "103 100 103 34817 103 5 work"} << "" << QStringList{"work"};
        // Process 102 shares the terminal process's own tty, 34900, so only 101 counts as a shell.
        QTest::newRow("a child on the terminal's own terminal is not its shell")
            << QStringList{"100 1 100 34900 100 1 -", "101 100 101 34816 101 5 work", "102 100 100 34900 100 6 other"}
            << "work" << QStringList{"work"};
        QTest::newRow("children without a terminal") << QStringList{"101 100 101 0 -1 5 work"} << "" << QStringList{};
        QTest::newRow("no foreground group") << QStringList{"101 100 101 34816 -1 5 work"} << "" << QStringList{};
        QTest::newRow("another terminal's shell") << QStringList{"101 99 101 34816 101 5 work"} << "" << QStringList{};
        QTest::newRow("in the home folder") << QStringList{"101 100 101 34816 101 5 home"} << "" << QStringList{};
        QTest::newRow("in the root folder") << QStringList{"101 100 101 34816 101 5 root"} << "" << QStringList{};
        // The cwd link target ends in " (deleted)", as the kernel shows for a removed folder.
        QTest::newRow("in a removed folder") << QStringList{"101 100 101 34816 101 5 gone"} << "" << QStringList{};
        QTest::newRow("working directory unreadable")
            << QStringList{"101 100 101 34816 101 5 -"} << "" << QStringList{};
        // Foreground group 102 has no process, so there is nothing to follow.
        QTest::newRow("the foreground process vanished")
            << QStringList{"101 100 101 34816 102 5 other"} << "" << QStringList{};
        // Tty 34816 gives work. On 34817, shell 103 is at home but its job 104 is in other. Tty
        // 34818 gives work again. The expected list holds work then other, each once.
        QTest::newRow("three terminals in two folders")
            << QStringList{"101 100 101 34816 101 5 work", "103 100 103 34817 104 5 home",
                           "104 103 104 34817 104 6 other", "105 100 105 34818 105 7 work"}
            << "" << QStringList{"work", "other"};
        QTest::newRow("every terminal at home or gone")
            << QStringList{"101 100 101 34816 101 5 home", "103 100 103 34817 103 5 gone"} << "" << QStringList{};
    }

    void fixtureTrees()
    {
        QFETCH(QStringList, processes);
        QFETCH(QString, folder);
        QFETCH(QStringList, every);

        // Stands in as the /proc root passed to ofTerminal and ofEveryTerminal.
        QTemporaryDir proc;
        QTemporaryDir folders;
        QVERIFY(proc.isValid() && folders.isValid());
        QVERIFY(QDir(folders.path()).mkpath(QStringLiteral("work")) &&
                QDir(folders.path()).mkpath(QStringLiteral("other")));
        const QMap<QString, QString> targets{{"work", folders.filePath("work")},
                                             {"other", folders.filePath("other")},
                                             {"home", m_home.path()},
                                             {"root", "/"},
                                             {"gone", folders.filePath("removed") + " (deleted)"}};
        auto add = [&](qint64 pid, qint64 parent, qint64 group, qint64 tty, qint64 foreground, quint64 ticks,
                       const QString &cwd) {
            const QString base = proc.filePath(QString::number(pid));
            QVERIFY(QDir().mkpath(base));
            QFile stat(base + "/stat");
            QVERIFY(stat.open(QIODevice::WriteOnly));
            // Every fixture process is named sh, so only the numbers decide the outcome.
            stat.write(statLine(pid, "sh", parent, group, tty, foreground, ticks));
            // "-" leaves out the cwd link, so reading the working directory fails.
            if (cwd != "-")
                QVERIFY(QFile::link(targets.value(cwd), base + "/cwd"));
        };
        // Process 100 is added without a terminal, unless the row describes it itself, as the "own
        // terminal" row does.
        if (!processes.first().startsWith("100 "))
            add(100, 1, 100, 0, -1, 1, "-"); // the terminal itself, started without a terminal
        for (const QString &row : std::as_const(processes)) {
            const QStringList f = row.split(' ');
            add(f[0].toLongLong(), f[1].toLongLong(), f[2].toLongLong(), f[3].toLongLong(), f[4].toLongLong(),
                f[5].toULongLong(), f[6]);
        }
        const auto found = TerminalDirectory::ofTerminal(100, proc.path());
        // An empty expected folder means no answer, which value_or turns into a null string.
        QCOMPARE(found.value_or(QString()), folder.isEmpty() ? QString() : folders.filePath(folder));
        QStringList everyPath;
        for (const QString &name : std::as_const(every))
            everyPath.append(folders.filePath(name));
        QCOMPARE(TerminalDirectory::ofEveryTerminal(100, proc.path()), everyPath);
    }

    void nothingForMissingProcesses()
    {
        QVERIFY(!TerminalDirectory::ofTerminal(0));
        QVERIFY(!TerminalDirectory::ofTerminal(-5));
        QVERIFY(!TerminalDirectory::ofTerminal(100, QStringLiteral("/nonexistent/proc")));
        QVERIFY(!TerminalDirectory::workingDirectory(4194304 + 17)); // above any pid the kernel hands out
    }

    void followsTheForegroundJob_data()
    {
        QTest::addColumn<bool>("job");
        QTest::newRow("the shell itself") << false;
        QTest::newRow("a job the shell waits for") << true;
    }

    // The shell sits in one folder; with job control its foreground job runs in another.
    void followsTheForegroundJob()
    {
        QFETCH(bool, job);
        if (!haveScript())
            QSKIP("script(1) is missing");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString shellFolder = dir.filePath(QStringLiteral("shell folder"));
        const QString jobFolder = dir.filePath(QStringLiteral("job"));
        QVERIFY(QDir().mkpath(shellFolder) && QDir().mkpath(jobFolder));
        // With a job, set -m gives the subshell its own group as the terminal's foreground job.
        // The trailing `:` keeps the shell waiting for it in shellFolder. Without a job, exec
        // makes sleep the shell process itself. The space in "shell folder" checks the quoting.
        const QString line =
            job ? QStringLiteral("cd '%1' && set -m && (cd '%2' && exec sleep 60); :").arg(shellFolder, jobFolder)
                : QStringLiteral("cd '%1' && exec sleep 60").arg(shellFolder);
        const qint64 terminal = startTerminal(line);
        QVERIFY(terminal > 0);
        const QString expected = job ? jobFolder : shellFolder;
        // Waits until sleep runs in the expected folder, so ofTerminal is not asked while the
        // shell is still elsewhere.
        QVERIFY(sleeperIn(terminal, expected) > 0);
        // Retries for up to 10 s until the answer matches.
        QTRY_COMPARE_WITH_TIMEOUT(TerminalDirectory::ofTerminal(terminal).value_or(QString()), expected, 10000);
    }

    void refusesFolders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("home") << "home";
        QTest::newRow("root") << "root";
        QTest::newRow("removed") << "removed";
    }

    void refusesFolders()
    {
        QFETCH(QString, kind);
        if (!haveScript())
            QSKIP("script(1) is missing");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString removed = dir.filePath(QStringLiteral("soon gone"));
        QVERIFY(QDir().mkpath(removed));
        const QString folder = kind == "home" ? m_home.path() : kind == "root" ? QStringLiteral("/") : removed;
        const qint64 terminal = startTerminal(QStringLiteral("cd '%1' && exec sleep 60").arg(folder));
        QVERIFY(terminal > 0);
        // The sleeper's pid is needed to read its cwd link after the folder is removed.
        const qint64 sleeper = sleeperIn(terminal, folder);
        QVERIFY(sleeper > 0);
        if (kind == "removed") {
            // Still a candidate until the folder goes.
            QCOMPARE(TerminalDirectory::ofTerminal(terminal).value_or(QString()), removed);
            QVERIFY(QDir(removed).removeRecursively());
            // Confirms the kernel now marks the cwd as deleted before the refusal is checked.
            QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(sleeper)).symLinkTarget(),
                     removed + QStringLiteral(" (deleted)"));
        }
        // Home and root are refused at once. The removed folder is refused only after its removal.
        QCOMPARE(TerminalDirectory::ofTerminal(terminal), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestTerminalDirectory)
#include "tst_terminaldirectory.moc"
