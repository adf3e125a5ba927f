#pragma once
// The terminal role: a shell line runs in a new terminal window, known by its window and tty.
#include "platform/linux/LinuxHostAdapter.h"

class TerminalAdapter final : public LinuxHostAdapter {
public:
    TerminalAdapter(DesktopWindows *windows, HostProgram program, ProgramLauncher launcher = detachedLauncher());

    // arguments[0]: a shell line, run in a new terminal window before an interactive shell.
    // Answers the window with the tty its shell reported.
    OpenedWindow open(const QStringList &arguments) override;
    // A terminal that runs one process per window has no lasting main process: its windows
    // then live as long as the system does, and an adjust checks the window and its tty itself.
    std::optional<Timestamp> processStart() const override;
    // Front: the working directory of the foreground job in the front window of the terminal;
    // none when it cannot be told or is the home folder or the root.
    // Every: the folder of every window and tab of the terminal, each once, the ones the front
    // read leaves out left out here too.
    QStringList folders(WindowReach reach) override;

    // The command the terminal runs: a shell that writes its tty to ttyFile, runs line, then
    // becomes the user's interactive shell. line stays one argument from start to end.
    static QStringList shellCommand(const QString &line, const QString &ttyFile, const QString &loginShell);
    // The user's login shell when it is an absolute executable, else /bin/sh.
    static QString loginShell();

protected:
    bool stillTheSame(const AdjustRequest &request) const override;

private:
    bool oneProcessPerWindow() const;
    QStringList frontFolder() const;
    QStringList everyFolder() const;
};
