// Starting host programs where no window can be found: without an X11 desktop the item still
// opens, unmanaged. And the command a new terminal runs: it reports its tty, runs the shell line
// exactly as typed and then stays as the user's shell (run here without a terminal).
#include "base/Errors.h"
#include "platform/linux/ChromiumAdapter.h"
#include "platform/linux/FileManagerAdapter.h"
#include "platform/linux/FirefoxAdapter.h"
#include "platform/linux/TerminalAdapter.h"
#include "platform/linux/X11Windows.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// An X11 desktop that is not there, as in a Wayland session.
std::unique_ptr<X11Windows> desktopWithoutDisplay()
{
    // The old value is kept so the process environment is put back for later tests, since the
    // X11Windows is constructed while DISPLAY is unset and the callers then expect isAvailable()
    // to be false.
    const QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    auto desktop = std::make_unique<X11Windows>();
    qputenv("DISPLAY", saved);
    return desktop;
}

// Starts nothing; remembers each program and its arguments.
struct RecordingLauncher {
    // One entry per launch, in call order, each holding the executable followed by its arguments,
    // so a whole launch compares as one list.
    QList<QStringList> launched;
    ProgramLauncher launcher()
    {
        // The lambda captures this, so the RecordingLauncher must outlive every adapter holding
        // the launcher; the tests declare record before the adapter, so the adapter is destroyed
        // first.
        return [this](const QString &executable, const QStringList &argv) -> qint64 {
            launched.append(QStringList{executable} + argv);
            // A nonzero result reports a started program, although nothing is run.
            return 4242;
        };
    }
};

// The adapter of a known program's role, as if it were installed in /usr/bin.
std::unique_ptr<HostAdapter> adapterOf(const QString &program, DesktopWindows *desktop, const ProgramLauncher &launcher)
{
    // Unknown names give an empty result and so a nullptr, which each caller's QVERIFY(adapter)
    // then rejects.
    auto host = HostPrograms::known(program);
    if (!host)
        return nullptr;
    // The executable is fixed to /usr/bin so the expected launch can be written as "/usr/bin/" +
    // program wherever the program really is.
    host->executable = "/usr/bin/" + program;
    switch (host->kind) {
    case HostProgram::Kind::fileManager:
        return std::make_unique<FileManagerAdapter>(desktop, *host, launcher);
    case HostProgram::Kind::chromium:
        // Both browsers get an empty profile path and no extra flags here.
        return std::make_unique<ChromiumAdapter>(desktop, *host, QString(), QStringList(), launcher);
    case HostProgram::Kind::firefox:
        return std::make_unique<FirefoxAdapter>(desktop, *host, QString(), QStringList(), launcher);
    case HostProgram::Kind::terminal:
        return std::make_unique<TerminalAdapter>(desktop, *host, launcher);
    }
    // Reached only if kind holds a value outside the four handled cases.
    return nullptr;
}

} // namespace

class TestHostLaunch : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a shell line with the exact standard output the line alone must print.
    void runsTheLineAsOneArgument_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("plain") << "echo hello" << QByteArray("hello\n");
        QTest::newRow("quotes and separators stay the shell's")
            << "printf '%s|' \"a b\" 'c;d' && echo; echo second" << QByteArray("a b|c;d|\nsecond\n");
        QTest::newRow("substitutions run once, in the shell")
            << "x='$(echo no)'; echo \"$x\" $(echo yes)" << QByteArray("$(echo no) yes\n");
        // The row name says the shell stays even though the first command fails; the ; lets echo
        // run regardless.
        QTest::newRow("a failing line still leaves the shell") << "false; echo after" << QByteArray("after\n");
        QTest::newRow("a cd holds for the rest of the line") << "cd -- '/tmp' && pwd" << QByteArray("/tmp\n");
    }

    void runsTheLineAsOneArgument()
    {
        QFETCH(QString, line);
        QFETCH(QByteArray, output);
        QTemporaryDir dir;
        const QString ttyFile = dir.filePath("tty");
        // The tty file is created empty beforehand so the command can write into it.
        QFile(ttyFile).open(QIODevice::WriteOnly);

        // The result is the program first and its arguments after.
        const QStringList command = TerminalAdapter::shellCommand(line, ttyFile, "/bin/sh");
        // contains() matches whole elements, so the line must appear as exactly one argument.
        QVERIFY(command.contains(line)); // never split or re-quoted on the way
        QProcess shell;
        shell.start(command.first(), command.mid(1));
        QVERIFY(shell.waitForStarted());
        // Only a shell evaluates $((20+1)), so "interactive-21" proves a shell was left reading
        // standard input after the line.
        shell.write("echo interactive-$((20+1))\n"); // the shell that stays reads what is typed next
        // EOF on standard input ends the interactive shell, which lets waitForFinished return.
        shell.closeWriteChannel();
        QVERIFY(shell.waitForFinished(10000));
        // The line's output must come first and the interactive output after it.
        QCOMPARE(shell.readAllStandardOutput(), output + "interactive-21\n");

        // Without a terminal, tty says so; the adapter then keeps waiting for a device name.
        QFile written(ttyFile);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // QProcess gives the shell a pipe for standard input, so tty writes "not a tty" instead of
        // a device name.
        QCOMPARE(written.readAll().trimmed(), QByteArray("not a tty"));
    }

    void withoutADesktopItemsOpenUnmanaged_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("arguments");
        // Each row expects one launch, with the window option first and the target passed as a
        // single argument with its spaces kept.
        QTest::newRow("file manager") << "pcmanfm"
                                      << "/home/me/Project X" << QStringList{"--new-win", "/home/me/Project X"};
        QTest::newRow("browser") << "chromium"
                                 << "https://example.org/a b" << QStringList{"--new-window", "https://example.org/a b"};
        QTest::newRow("firefox") << "firefox-esr"
                                 << "https://example.org/a b" << QStringList{"--new-window", "https://example.org/a b"};
        ;
        // A library's relative folder never reaches the program as it is: it could read as an option.
        QTest::newRow("relative folder that looks like an option")
            << "pcmanfm"
            << "--profile=evil" << QStringList{"--new-win", QDir::currentPath() + "/--profile=evil"};
        // nautilus takes --new-window where pcmanfm takes --new-win.
        QTest::newRow("relative folder, other file manager")
            << "nautilus"
            << "-q" << QStringList{"--new-window", QDir::currentPath() + "/-q"};
    }

    void withoutADesktopItemsOpenUnmanaged()
    {
        QFETCH(QString, program);
        QFETCH(QString, target);
        QFETCH(QStringList, arguments);

        const std::unique_ptr<X11Windows> desktop = desktopWithoutDisplay();
        QVERIFY(!desktop->isAvailable());
        RecordingLauncher record;
        // A reference is used, so the comparison below reads the launches made during open.
        const QList<QStringList> &launched = record.launched;
        const std::unique_ptr<HostAdapter> adapter = adapterOf(program, desktop.get(), record.launcher());
        QVERIFY(adapter);

        // With no desktop no window can be found, so open answers an empty OpenedWindow instead of
        // failing.
        QCOMPARE(adapter->open({target, "about:blank#shelf-1"}), OpenedWindow());
        QCOMPARE(launched, QList<QStringList>{QStringList{"/usr/bin/" + program} + arguments});
        // Without a desktop the adapter cannot find the window, so it reports it missing.
        QCOMPARE(adapter->adjust({"4194306", WindowChange::focus, "", "4194306"}), SessionWindows::Change::missing);
    }

    void argumentWithNulStartsNothing_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("target");
        // A QString can hold a NUL character in the middle of its text.
        const QString nul(QChar(0));
        QTest::newRow("file manager") << "pcmanfm"
                                      << "/home/me/data" + nul + "/cache";
        QTest::newRow("browser") << "chromium"
                                 << "https://example.org/" + nul + "x";
        QTest::newRow("firefox") << "firefox"
                                 << "https://example.org/" + nul + "x";
        QTest::newRow("terminal") << "xterm"
                                  << "rm -rf ~/data" + nul + "/cache";
    }

    void argumentWithNulStartsNothing()
    {
        QFETCH(QString, program);
        QFETCH(QString, target);

        const std::unique_ptr<X11Windows> desktop = desktopWithoutDisplay();
        RecordingLauncher record;
        const QList<QStringList> &launched = record.launched;
        const std::unique_ptr<HostAdapter> adapter = adapterOf(program, desktop.get(), record.launcher());
        QVERIFY(adapter);

        // FileError is raised before the launcher is called, so the record below stays empty.
        QVERIFY_THROWS_EXCEPTION(FileError, adapter->open({target, "about:blank#shelf-1"}));
        QCOMPARE(launched, QList<QStringList>());
    }

    void ttyFileNeverOutlivesTheOpen_data()
    {
        QTest::addColumn<bool>("launchFails");
        // The first row opens unmanaged; the second makes the launcher throw. In both rows the tty
        // file must be gone afterwards.
        QTest::newRow("no display: unmanaged") << false;
        QTest::newRow("the launch fails") << true;
    }

    void ttyFileNeverOutlivesTheOpen()
    {
        QFETCH(bool, launchFails);
        // A private runtime directory lets the final check see only the files this test caused.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const std::unique_ptr<X11Windows> desktop = desktopWithoutDisplay();
        QVERIFY(!desktop->isAvailable());

        // The terminal only gets started here; its shell runs after the open has answered, as a
        // slow terminal's would.
        QStringList started;
        // The mode is captured inside the launcher, while the tty file still exists.
        QFileDevice::Permissions modeAtLaunch;
        const ProgramLauncher record = [&](const QString &, const QStringList &argv) -> qint64 {
            // Everything after "-e" is the shell command the terminal would run.
            started = argv.mid(argv.indexOf("-e") + 1);
            // Element 4 of that command is the tty file path, as checked below; value() gives an
            // empty string if the command is shorter.
            modeAtLaunch = QFile(started.value(4)).permissions();
            if (launchFails)
                throw FileError("Could not start xterm.");
            return 4242;
        };
        auto xterm = HostPrograms::known("xterm");
        QVERIFY(xterm);
        xterm->executable = "/usr/bin/xterm";
        TerminalAdapter adapter(desktop.get(), *xterm, record);

        if (launchFails)
            QVERIFY_THROWS_EXCEPTION(FileError, adapter.open({"true", "about:blank#shelf-1"}));
        else
            QCOMPARE(adapter.open({"true", "about:blank#shelf-1"}), OpenedWindow());
        QCOMPARE(started.value(3), QStringLiteral("corvane"));
        QVERIFY(started.value(4).startsWith(runtime.path() + "/corvane-tty-"));
        // Only the owner may read and write the file.
        QCOMPARE(modeAtLaunch,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

        if (!launchFails) {
            QProcess shell;
            // The recorded shell is run only now, after open has answered, to check that a late
            // shell does not leave a file behind.
            shell.start(started.first(), started.mid(1));
            QVERIFY(shell.waitForStarted());
            // With standard input closed, the shell that stays exits at once.
            shell.closeWriteChannel();
            QVERIFY(shell.waitForFinished(10000));
        }
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        // Hidden files are counted too, so any tty file left by either the open or the late shell
        // fails the check.
        QCOMPARE(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void browserTakesOnlyAddresses_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("target");
        // Every row is something other than an address with a scheme: an option with one or two
        // dashes, or a bare host name.
        QTest::newRow("an option") << "chromium"
                                   << "--user-data-dir=/tmp/evil";
        QTest::newRow("an option carrying an address") << "chromium"
                                                       << "--app=https://example.org/";
        QTest::newRow("a bare word") << "chromium"
                                     << "example.org";
        QTest::newRow("firefox: an option") << "firefox-esr"
                                            << "--profile=/tmp/evil";
        QTest::newRow("firefox: a single-dash option") << "firefox-esr"
                                                       << "-safe-mode";
        QTest::newRow("firefox: a bare word") << "firefox-esr"
                                              << "example.org";
    }

    void browserTakesOnlyAddresses()
    {
        QFETCH(QString, program);
        QFETCH(QString, target);
        const std::unique_ptr<X11Windows> desktop = desktopWithoutDisplay();
        RecordingLauncher record;
        const std::unique_ptr<HostAdapter> adapter = adapterOf(program, desktop.get(), record.launcher());
        QVERIFY(adapter);
        // The refusal is a HostFailure, and it happens before anything is launched.
        QVERIFY_THROWS_EXCEPTION(HostFailure, adapter->open({target, "about:blank#shelf-1"}));
        QCOMPARE(record.launched, QList<QStringList>());
    }

    void picksAShellThatUnderstandsTheWrapper_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("wrapper");
        // A POSIX login shell is used as the wrapper itself; fish and tcsh are replaced by
        // /bin/sh.
        QTest::newRow("bash") << "/bin/bash"
                              << "/bin/bash";
        QTest::newRow("sh") << "/bin/sh"
                            << "/bin/sh";
        QTest::newRow("fish is not POSIX") << "/usr/bin/fish"
                                           << "/bin/sh";
        QTest::newRow("tcsh is not POSIX") << "/bin/tcsh"
                                           << "/bin/sh";
    }

    void picksAShellThatUnderstandsTheWrapper()
    {
        QFETCH(QString, login);
        QFETCH(QString, wrapper);
        // The tty path is never created, because the command is only built and not run.
        const QStringList command = TerminalAdapter::shellCommand("true", "/tmp/x", login);
        QCOMPARE(command.first(), wrapper);
        QCOMPARE(command.last(), login); // the prompt is still the user's own shell
    }
};

// The test runs with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestHostLaunch)
#include "tst_hostlaunch.moc"
