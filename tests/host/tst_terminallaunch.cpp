// The command a new terminal runs: it reports its tty, runs the shell line exactly as typed and
// then stays as the user's shell. Run here without a terminal, with the output captured.
#include "platform/linux/LinuxHostAdapters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestTerminalLaunch : public QObject {
    Q_OBJECT

private slots:
    void runsTheLineAsOneArgument_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("plain") << "echo hello" << QByteArray("hello\n");
        QTest::newRow("quotes and separators stay the shell's")
            << "printf '%s|' \"a b\" 'c;d' && echo; echo second" << QByteArray("a b|c;d|\nsecond\n");
        QTest::newRow("substitutions run once, in the shell")
            << "x='$(echo no)'; echo \"$x\" $(echo yes)" << QByteArray("$(echo no) yes\n");
        QTest::newRow("a failing line still leaves the shell") << "false; echo after" << QByteArray("after\n");
        QTest::newRow("a cd holds for the rest of the line")
            << "cd -- '/tmp' && pwd" << QByteArray("/tmp\n");
    }

    void runsTheLineAsOneArgument()
    {
        QFETCH(QString, line);
        QFETCH(QByteArray, output);
        QTemporaryDir dir;
        const QString ttyFile = dir.filePath("tty");
        QFile(ttyFile).open(QIODevice::WriteOnly);

        const QStringList command = TerminalAdapter::shellCommand(line, ttyFile, "/bin/sh");
        QVERIFY(command.contains(line)); // never split or re-quoted on the way
        QProcess shell;
        shell.start(command.first(), command.mid(1));
        QVERIFY(shell.waitForStarted());
        shell.write("echo interactive-$((20+1))\n"); // the shell that stays reads what is typed next
        shell.closeWriteChannel();
        QVERIFY(shell.waitForFinished(10000));
        QCOMPARE(shell.readAllStandardOutput(), output + "interactive-21\n");

        // Without a terminal, tty says so; the adapter then keeps waiting for a device name.
        QFile written(ttyFile);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll().trimmed(), QByteArray("not a tty"));
    }

    void picksAShellThatUnderstandsTheWrapper_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("wrapper");
        QTest::newRow("bash") << "/bin/bash" << "/bin/bash";
        QTest::newRow("sh") << "/bin/sh" << "/bin/sh";
        QTest::newRow("fish is not POSIX") << "/usr/bin/fish" << "/bin/sh";
        QTest::newRow("tcsh is not POSIX") << "/bin/tcsh" << "/bin/sh";
    }

    void picksAShellThatUnderstandsTheWrapper()
    {
        QFETCH(QString, login);
        QFETCH(QString, wrapper);
        const QStringList command = TerminalAdapter::shellCommand("true", "/tmp/x", login);
        QCOMPARE(command.first(), wrapper);
        QCOMPARE(command.last(), login); // the prompt is still the user's own shell
    }
};

QTEST_GUILESS_MAIN(TestTerminalLaunch)
#include "tst_terminallaunch.moc"
