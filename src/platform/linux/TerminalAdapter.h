#pragma once
// The terminal role: a shell line runs in a new terminal window, known by its window and tty.
#include "platform/linux/LinuxHostAdapter.h"

#include <QByteArray>
#include <QList>
#include <chrono>
#include <optional>

// How long to wait for a terminal that is starting. A loaded machine can take far longer than
// any fixed wait to show a window, so the wait follows what the terminal's processes show.
namespace TerminalStart {

// One look at the processes that will show the window: the launched one while it runs, and for
// a terminal that hands its windows to a server, the server's processes too.
struct Sample {
    std::chrono::milliseconds elapsed{0}; // since the launch
    // CPU time, in clock ticks, of the processes watched; none when none of them runs.
    std::optional<quint64> cpuTicks;
    // One of them is stopped (SIGSTOP, a debugger) or waits on the disk: held, not stuck itself.
    bool held = false;
    // The launched process still runs. Once it has handed over (or ended with a status nobody
    // could read, as for a detached launch), only the server's progress keeps the wait going.
    bool launchedRunning = true;
    // The launched process's wait status, once it has ended and the status could still be read.
    std::optional<int> exitStatus;
};

struct Limits {
    // Waited in any case while the launched process runs.
    std::chrono::milliseconds patience{15000};
    // After that, how long the watched processes may use no CPU before they count as stuck.
    std::chrono::milliseconds stallLimit{5000};
    // Never waited beyond.
    std::chrono::milliseconds outerBound{120000};
};

enum class Verdict {
    keepWaiting,
    stalled, // nothing shows progress any more, or the outer bound has passed
    ended,   // the launched process failed, or nothing that could show the window runs
};

// What the samples so far (oldest first) say about going on waiting.
Verdict decide(const QList<Sample> &samples, const Limits &limits);

// What one process's stat line shows of it.
struct Progress {
    char state = '?';
    quint64 cpuTicks = 0;          // its own and its collected children's, user and system
    std::optional<int> exitStatus; // a zombie's wait status, where the kernel gives it
};
std::optional<Progress> parseProgress(const QByteArray &statLine);

} // namespace TerminalStart

class TerminalAdapter final : public LinuxHostAdapter {
public:
    TerminalAdapter(DesktopWindows *windows, HostProgram program, ProgramLauncher launcher = detachedLauncher());

    // arguments[0]: a shell line, run in a new terminal window before an interactive shell.
    // Answers the window with the tty its shell reported. Waits while the terminal is still
    // starting (see TerminalStart), the window wait being the least it waits.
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
    // The new window of the terminal started as launched, if it is there.
    std::optional<Window> launchedWindow(const QList<WindowId> &before, qint64 launched) const;
    TerminalStart::Sample sample(qint64 launched, std::chrono::milliseconds elapsed) const;
    QStringList frontFolder() const;
    QStringList everyFolder() const;
};
