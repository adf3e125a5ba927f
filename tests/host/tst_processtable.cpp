// Process identity from /proc and finding host programs, on fixtures built here and on this
// test's own process.
#include "platform/linux/HostPrograms.h"
#include "platform/linux/ProcessTable.h"
#include "support/IsolatedHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Creates the parent folders first, then writes the bytes. QVERIFY inside this void helper returns
// only from the helper on failure, so the calling case goes on and fails later. Permissions are
// set only when some are given, so the default leaves the file as QFile created it; the "a/tool"
// fixture relies on that to stay non-executable.
void writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions = {})
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    if (permissions)
        QVERIFY(file.setPermissions(permissions));
}

// Only pid, name, parent, tty and start ticks vary; the other fields are fixed filler. Counting
// fields, the ticks land in field 22: statLine(42, "bash", 7, 34819, 123456) gives "42 (bash) S 7
// 1 1 34819 -1 … 0 123456 1000000 …".
QByteArray statLine(qint64 pid, const QByteArray &name, qint64 parent, qint64 tty, quint64 ticks)
{
    // pid (comm) state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime
    // stime cutime cstime priority nice threads itrealvalue starttime vsize …
    return QByteArray::number(pid) + " (" + name + ") S " + QByteArray::number(parent) + " 1 1 " +
           QByteArray::number(tty) + " -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 " + QByteArray::number(ticks) +
           " 1000000 200 18446744073709551615\n";
}

// A fake proc folder with one entry per process.
struct FakeProc {
    // Each fake process is a subfolder named by its pid. The whole tree goes when the FakeProc is
    // destroyed.
    QTemporaryDir dir;

    // The stat name is the target's file name and the parent is always 1. Arguments are joined
    // with NUL and end with a trailing NUL, matching the kernel's cmdline layout. exe is a symlink
    // whose target need not exist on the machine running the test.
    void add(qint64 pid, const QByteArray &exeTarget, const QByteArrayList &arguments, quint64 ticks, qint64 tty = 0)
    {
        const QString base = dir.filePath(QString::number(pid));
        writeFile(base + "/stat", statLine(pid, QFileInfo(exeTarget).fileName().toUtf8(), 1, tty, ticks));
        writeFile(base + "/cmdline", arguments.join('\0') + '\0');
        QVERIFY(QFile::link(QString::fromUtf8(exeTarget), base + "/exe"));
    }
};

} // namespace

class TestProcessTable : public QObject {
    Q_OBJECT

private slots:
    void parsesStatLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<qint64>("parent");
        QTest::addColumn<qint64>("tty");
        QTest::addColumn<quint64>("ticks");

        // 34819 is the encoded tty of /dev/pts/3, the same value encodesTerminalDevices checks.
        QTest::newRow("plain name") << statLine(42, "bash", 7, 34819, 123456) << true << qint64(42) << qint64(7)
                                    << qint64(34819) << quint64(123456);
        // The name itself holds ") ", so the row passes only if the fields are read after the last
        // closing parenthesis, not the first.
        QTest::newRow("name with spaces and parentheses") << statLine(43, "my (odd) prog) x", 8, 0, 99) << true
                                                          << qint64(43) << qint64(8) << qint64(0) << quint64(99);
        // 8589934592 is 2^33, so start ticks must not pass through a 32-bit type.
        QTest::newRow("start ticks beyond 32 bits") << statLine(44, "long", 1, 0, 8589934592ULL) << true << qint64(44)
                                                    << qint64(1) << qint64(0) << quint64(8589934592ULL);
        // The line ends well before field 22, the start time, so the whole record is rejected
        // rather than filled with defaults.
        QTest::newRow("cut before the start time") << QByteArray("45 (cut) S 1 1 1 0 -1 4194560 100") << false
                                                   << qint64(0) << qint64(0) << qint64(0) << quint64(0);
        // Without a parenthesised name there is no anchor to count the later fields from.
        QTest::newRow("no name") << QByteArray("46 S 1 1 1 0") << false << qint64(0) << qint64(0) << qint64(0)
                                 << quint64(0);
        QTest::newRow("empty") << QByteArray() << false << qint64(0) << qint64(0) << qint64(0) << quint64(0);
    }

    void parsesStatLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        const auto stat = ProcessTable::parseStat(line);
        // The row's validity decides whether the result holds a value. Invalid rows stop here, so
        // their zero columns are never compared.
        QCOMPARE(bool(stat), valid);
        if (!valid)
            return;
        QTEST(stat->pid, "pid");
        QTEST(stat->parent, "parent");
        QTEST(stat->ttyNumber, "tty");
        QTEST(stat->startTicks, "ticks");
    }

    void parsesBootTime_data()
    {
        QTest::addColumn<QByteArray>("procStat");
        QTest::addColumn<qint64>("expected"); // -1: none
        // btime must be found on its own line among unrelated keys, in any position.
        QTest::newRow("among other lines")
            << QByteArray("cpu  1 2 3\nintr 5 6\nctxt 99\nbtime 1765780000\nprocesses 12\n") << qint64(1765780000);
        QTest::newRow("missing") << QByteArray("cpu  1 2 3\nctxt 99\n") << qint64(-1);
        // A btime key whose value does not parse gives no boot time, rather than zero.
        QTest::newRow("not a number") << QByteArray("btime soon\n") << qint64(-1);
        // The key has to match the whole first word; "xbtime" is not accepted as ending in
        // "btime".
        QTest::newRow("a similar key is not it") << QByteArray("xbtime 5\n") << qint64(-1);
    }

    void parsesBootTime()
    {
        QFETCH(QByteArray, procStat);
        QFETCH(qint64, expected);
        const auto boot = ProcessTable::parseBootTime(procStat);
        // value_or(-1) turns "no boot time" into the -1 sentinel that the data rows use.
        QCOMPARE(boot.value_or(-1), expected);
    }

    void startTimesAreInReferenceSeconds()
    {
        // Booted 2026-01-01 00:00:00 UTC, started 12.5 s later at 100 ticks a second.
        const qint64 boot = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        // 1250 ticks at 100 ticks a second is 12.5 s after boot, hence 00:00:12.500.
        const Timestamp start = ProcessTable::startTimestamp(1250, boot, 100);
        QCOMPARE(Time::toDateTime(start), QDateTime(QDate(2026, 1, 1), QTime(0, 0, 12, 500), Qt::UTC));
        // The same inputs give the very same value, so stored stamps compare exactly.
        QCOMPARE(ProcessTable::startTimestamp(1250, boot, 100), start);
        // One tick more (10 ms at this rate) must give a different stamp, so tick resolution
        // survives the conversion.
        QVERIFY(ProcessTable::startTimestamp(1251, boot, 100) != start);
    }

    void encodesTerminalDevices_data()
    {
        QTest::addColumn<uint>("major");
        QTest::addColumn<uint>("minor");
        QTest::addColumn<qint64>("encoded");
        // 136 << 8 | 3 = 34816 + 3 = 34819.
        QTest::newRow("/dev/pts/3") << 136u << 3u << qint64(34819);
        // 4 << 8 | 1 = 1025.
        QTest::newRow("/dev/tty1") << 4u << 1u << qint64(1025);
        // Minor 300 is 256 + 44. The low 44 stays in the low byte, the major gives 136 << 8 =
        // 34816, and the minor's upper bits move up by 12, giving 256 << 12 = 1048576. Together
        // that is 1083436.
        QTest::newRow("a pts above 255 keeps its high bits") << 136u << 300u << qint64(1083436);
    }

    void encodesTerminalDevices()
    {
        QFETCH(uint, major);
        QFETCH(uint, minor);
        QTEST(ProcessTable::ttyNumber(major, minor), "encoded");
    }

    // pid 300 has the fewest ticks (500) but is filtered out as a renderer by its --type=
    // argument. Of the matches, pid 100 (700 ticks) is older than pid 200 (900 ticks), so it wins.
    // The xterm entry fails the predicate.
    void findsTheOldestMatchingProcess()
    {
        FakeProc proc;
        QVERIFY(proc.dir.isValid());
        proc.add(300, "/usr/lib/chromium/chromium", {"/usr/lib/chromium/chromium", "--type=renderer"}, 500);
        proc.add(200, "/usr/lib/chromium/chromium", {"/usr/lib/chromium/chromium", "--new-window"}, 900);
        proc.add(100, "/usr/lib/chromium/chromium", {"/usr/lib/chromium/chromium", "--no-first-run"}, 700);
        proc.add(50, "/usr/bin/xterm", {"xterm"}, 10);
        // A folder whose name is not a number must be skipped, both by oldest and by pids.
        writeFile(proc.dir.filePath("self-not-a-pid/stat"), "junk");

        auto browser = [](const ProcessTable::Process &process) {
            return process.executable.endsWith("/chromium") && !process.arguments.join(' ').contains("--type=");
        };
        // The proc root is passed in, so the same code runs on this fixture instead of /proc.
        const auto main = ProcessTable::oldest(browser, proc.dir.path());
        QVERIFY(main);
        QCOMPARE(main->pid, qint64(100));
        QCOMPARE(main->arguments, (QStringList{"/usr/lib/chromium/chromium", "--no-first-run"}));

        // When nothing matches, the result is empty rather than some other process.
        QVERIFY(!ProcessTable::oldest([](const ProcessTable::Process &p) { return p.executable.endsWith("/nemo"); },
                                      proc.dir.path()));
        QList<qint64> pids = ProcessTable::pids(proc.dir.path());
        // Sorted first, because the order of a directory listing is not fixed.
        std::sort(pids.begin(), pids.end());
        QCOMPARE(pids, (QList<qint64>{50, 100, 200, 300}));
    }

    void ownProcessStartsBetweenBootAndNow()
    {
        // Reads this test's own live /proc entry, so this case depends on the real kernel.
        const auto start = ProcessTable::processStart(getpid());
        const auto boot = ProcessTable::bootTimestamp();
        QVERIFY(start && boot);
        QVERIFY(*boot <= *start);
        // The start may not lie after the present, with one unit of slack.
        QVERIFY(*start <= Time::now() + 1);
        // Read again, it is the same value to the last bit.
        QCOMPARE(ProcessTable::processStart(getpid()), start);
        // pid 0 and negative pids give no start time.
        QVERIFY(!ProcessTable::processStart(0));
        QVERIFY(!ProcessTable::processStart(-5));
    }

    void childStartsNoEarlierThanUs()
    {
        QProcess child;
        child.start("/bin/sleep", {"30"});
        QVERIFY(child.waitForStarted());
        const qint64 pid = child.processId();
        // The start is read before kill: once waitForFinished reaps the child, its /proc entry is
        // gone, as the next check shows.
        const auto childStart = ProcessTable::processStart(pid);
        child.kill();
        child.waitForFinished();
        QVERIFY(childStart);
        // Reaped, it is gone.
        QVERIFY(!ProcessTable::processStart(pid));
        // The child was spawned by this process, so its start cannot be earlier than ours.
        QVERIFY(*childStart >= *ProcessTable::processStart(getpid()));
    }

    void terminalInUseNeedsARealTerminal_data()
    {
        QTest::addColumn<QString>("device");
        // An empty path, a missing pts number and a regular file must all count as "not in use"
        // rather than fail in some other way.
        QTest::newRow("empty") << QString();
        QTest::newRow("does not exist") << QStringLiteral("/dev/pts/999999");
        QTest::newRow("not a device") << QStringLiteral("/etc/hostname");
    }

    void terminalInUseNeedsARealTerminal()
    {
        QFETCH(QString, device);
        QVERIFY(!ProcessTable::terminalInUse(device));
    }

    // The search path is a, an empty entry, d, b, c. The empty entry must be skipped harmlessly,
    // and a (not executable) and d (a folder) must be passed over, so b is found before c.
    void findsProgramsOnPath()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("a/tool"), "#!/bin/sh\n"); // not executable
        writeFile(dir.filePath("b/tool"), "#!/bin/sh\n", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        writeFile(dir.filePath("c/tool"), "#!/bin/sh\n", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(QDir().mkpath(dir.filePath("d/tool"))); // a folder is not a program
        const QString path =
            dir.filePath("a") + "::" + dir.filePath("d") + ":" + dir.filePath("b") + ":" + dir.filePath("c");

        QCOMPARE(HostPrograms::findOnPath("tool", path), dir.filePath("b/tool"));
        QCOMPARE(HostPrograms::findOnPath("other", path), QString());
        // A name containing a slash is not resolved relative to a path entry, so it cannot reach
        // b/tool from a.
        QCOMPARE(HostPrograms::findOnPath("../b/tool", dir.filePath("a")), QString());
        // An empty name finds nothing, even though every path entry is a real folder.
        QCOMPARE(HostPrograms::findOnPath("", path), QString());
    }

    void choosesTheFirstInstalledKnownProgram_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<HostPrograms::Display>("display");
        QTest::addColumn<QString>("chosen");
        const auto x11 = HostPrograms::Display::x11;
        const auto wayland = HostPrograms::Display::wayland;
        // With no preference, nemo and thunar both installed and thunar chosen, thunar comes
        // before nemo in the known file manager order.
        QTest::newRow("list order") << QStringList{"nemo", "thunar"} << QString() << x11 << "thunar";
        QTest::newRow("the desktop's default first") << QStringList{"nemo", "thunar"} << "nemo" << x11 << "nemo";
        // A preferred program that is not installed falls back to the known order.
        QTest::newRow("a default that is not installed") << QStringList{"dolphin"} << "nautilus" << x11 << "dolphin";
        QTest::newRow("an unknown default") << QStringList{"pcmanfm"} << "caja" << x11 << "pcmanfm";
        QTest::newRow("none installed") << QStringList{} << QString() << x11 << QString();
        QTest::newRow("an X11-only default on X11")
            << QStringList{"pcmanfm", "thunar"} << "pcmanfm" << x11 << "pcmanfm";
        // pcmanfm is skipped on Wayland even when preferred, so thunar is next.
        QTest::newRow("an X11-only default on Wayland")
            << QStringList{"pcmanfm", "thunar"} << "pcmanfm" << wayland << "thunar";
        // When the only installed one is X11-only, Wayland gets nothing rather than it.
        QTest::newRow("only an X11-only one on Wayland") << QStringList{"pcmanfm"} << QString() << wayland << QString();
        QTest::newRow("a native default on Wayland") << QStringList{"thunar", "nemo"} << "nemo" << wayland << "nemo";
    }

    void choosesTheFirstInstalledKnownProgram()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, preferred);
        QFETCH(HostPrograms::Display, display);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        for (const QString &name : installed)
            writeFile(dir.filePath(name), "#!/bin/sh\n", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // caja is installed in every row, yet the "none installed" and "an unknown default" rows
        // expect no caja. So only names from fileManagerNames are ever picked, and a preference
        // outside that list is ignored.
        writeFile(dir.filePath("caja"), "#!/bin/sh\n", QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        // The folder alone serves as the search path, so no program on the real PATH can leak in.
        const auto program =
            HostPrograms::firstInstalled(HostPrograms::fileManagerNames(), dir.path(), preferred, display);
        // Missing results become an empty name, which is what the "none" rows expect.
        QCOMPARE(program ? program->name : QString(), chosen);
        if (program)
            QCOMPARE(program->executable, dir.filePath(chosen));
    }

    // A browser that would stay on X11 under Wayland is told to draw natively there.
    void displayArguments_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<HostPrograms::Display>("display");
        QTest::addColumn<QStringList>("arguments");
        const QStringList ozone{"--ozone-platform=wayland"};
        QTest::newRow("chromium on Wayland") << "chromium" << HostPrograms::Display::wayland << ozone;
        QTest::newRow("chrome on Wayland") << "google-chrome" << HostPrograms::Display::wayland << ozone;
        QTest::newRow("chromium on X11") << "chromium" << HostPrograms::Display::x11 << QStringList();
        QTest::newRow("a file manager on Wayland") << "thunar" << HostPrograms::Display::wayland << QStringList();
    }

    void displayArguments()
    {
        QFETCH(QString, program);
        QFETCH(HostPrograms::Display, display);
        QFETCH(QStringList, arguments);
        const auto known = HostPrograms::known(program);
        QVERIFY(known);
        // Only Chromium-family programs on Wayland get the ozone flag; X11 and non-browsers get no
        // extra arguments.
        QCOMPARE(HostPrograms::displayArguments(*known, display), arguments);
    }

    // The defaults come from mimeapps.list, the file every desktop's settings write.
    void followsTheDesktopsDefaults()
    {
        // The case works in an isolated home, so the mimeapps.list and desktop entries it writes
        // replace the user's own.
        const IsolatedHome home;
        const QByteArray savedPath = qgetenv("PATH");
        const QByteArray savedDataDirs = qgetenv("XDG_DATA_DIRS");
        QTemporaryDir bin;
        QTemporaryDir system;
        // PATH holds only the fixture bin and XDG_DATA_DIRS an empty folder, so no system program
        // or desktop entry takes part.
        qputenv("PATH", QFile::encodeName(bin.path()));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
        // The guard puts both variables back on every exit, including an early return from a
        // failed QVERIFY.
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", savedPath);
            qputenv("XDG_DATA_DIRS", savedDataDirs);
        });

        // Each name gets an executable script and a desktop entry that claims both a folder type
        // and http, so only mimeapps.list can tell them apart.
        for (const QByteArray name : {"thunar", "nemo", "chromium", "firefox"}) {
            writeFile(bin.filePath(QString::fromLatin1(name)), "#!/bin/sh\n",
                      QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            writeFile(home.dataHome() + "/applications/" + name + ".desktop",
                      "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name +
                          " %U\nMimeType=inode/directory;x-scheme-handler/http;\n");
        }
        // Thunar comes before Nemo in our own order, and both entries claim every type.
        writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list",
                  "[Default Applications]\ninode/directory=nemo.desktop\nx-scheme-handler/http=chromium.desktop\n");

        // nemo wins over thunar, which is earlier in the known order, so the desktop default
        // outranks list order.
        const auto manager = HostPrograms::fileManager();
        QVERIFY(manager);
        QCOMPARE(manager->name, QStringLiteral("nemo"));
        QCOMPARE(manager->executable, bin.filePath("nemo"));
        // The http handler named in mimeapps.list decides the browser kind, not the order the
        // entries were written in.
        QCOMPARE(HostPrograms::defaultBrowserKind(), std::optional(HostProgram::Kind::chromium));
    }

    void newWindowArguments_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // The folder contains a space and must come back as one argument, never split.
        const QString folder = "/home/me/My Project";
        QTest::newRow("pcmanfm") << "pcmanfm" << QStringList{"--new-win", folder};
        QTest::newRow("nautilus") << "nautilus" << QStringList{"--new-window", folder};
        QTest::newRow("dolphin") << "dolphin" << QStringList{"--new-window", folder};
        // Thunar gets only the folder, with no window flag.
        QTest::newRow("thunar opens a window anyway") << "thunar" << QStringList{folder};
        QTest::newRow("chromium") << "chromium" << QStringList{"--new-window", folder};
        QTest::newRow("brave") << "brave-browser" << QStringList{"--new-window", folder};
        QTest::newRow("firefox") << "firefox" << QStringList{"--new-window", folder};
        QTest::newRow("firefox-esr") << "firefox-esr" << QStringList{"--new-window", folder};
    }

    void newWindowArguments()
    {
        QFETCH(QString, program);
        const auto known = HostPrograms::known(program);
        QVERIFY(known);
        QTEST(known->openArguments("/home/me/My Project"), "arguments");
    }

    void terminalsTakeTheCommandAsSeparateArguments_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("prefix");
        QTest::newRow("xterm") << "xterm" << QStringList{"-e"};
        QTest::newRow("gnome-terminal") << "gnome-terminal" << QStringList{"--"};
        QTest::newRow("konsole") << "konsole" << QStringList{"--separate", "-e"};
        QTest::newRow("xfce4-terminal") << "xfce4-terminal" << QStringList{"-x"};
    }

    void terminalsTakeTheCommandAsSeparateArguments()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, prefix);
        // The script has quotes, spaces, && and a trailing argument. The command must come back as
        // the same separate elements after the prefix, never joined into one shell string.
        const QStringList command{"/bin/sh", "-c", "echo \"a b\"; ls 'x y' && exit", "name"};
        QCOMPARE(HostPrograms::known(program)->terminalArguments(command), prefix + command);
    }

    void readsTheProgramOfADesktopEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("program");
        // %U is a field code and is dropped, leaving only the program.
        QTest::newRow("with field codes") << "[Desktop Entry]\nName=Files\nExec=pcmanfm %U\n"
                                          << "pcmanfm";
        // Quotes around a path with a space are removed and the path stays whole.
        QTest::newRow("absolute and quoted") << "[Desktop Entry]\nExec=\"/opt/My Browser/browser\" --flag %U\n"
                                             << "/opt/My Browser/browser";
        // Only the Exec of the [Desktop Entry] group counts, even when an action group comes
        // first.
        QTest::newRow("actions' Exec lines do not count")
            << "[Desktop Action new]\nExec=other --x\n[Desktop Entry]\nExec=/usr/bin/chromium %U\n"
            << "/usr/bin/chromium";
        // With no Exec line the result is an empty string.
        QTest::newRow("no Exec") << "[Desktop Entry]\nName=Nothing\n" << QString();
    }

    void readsTheProgramOfADesktopEntry()
    {
        QFETCH(QString, entry);
        QTEST(HostPrograms::desktopExecProgram(entry), "program");
    }
};

// Runs without a GUI application.
QTEST_GUILESS_MAIN(TestProcessTable)
#include "tst_processtable.moc"
