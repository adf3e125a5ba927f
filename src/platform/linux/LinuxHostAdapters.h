#pragma once
// The host roles served by real programs on an X11 desktop: a file manager, a Chromium-family
// browser and a terminal emulator (Firefox: FirefoxAdapter.h). Each opens a window by starting
// its program and then finds the window that was not there before; each adjusts a window
// through the window manager.
#include "platform/linux/HostPrograms.h"
#include "platform/linux/ProcessTable.h"
#include "platform/linux/X11Desktop.h"
#include "windows/DesktopWindows.h"
#include "windows/HostAdapter.h"

#include <chrono>
#include <functional>

// Starts program with arguments, not waiting for it; answers its process id. Throws when the
// program cannot be started.
using ProgramLauncher = std::function<qint64(const QString &program, const QStringList &arguments)>;
// The default: a detached process, so the host outlives us.
ProgramLauncher detachedLauncher();

// The windows of an X11 session, through its window manager. Ids are X11 window ids in decimal.
class X11Windows final : public DesktopWindows {
public:
    explicit X11Windows(X11Desktop *desktop) : m_desktop(desktop) {}

    bool isAvailable() const override { return m_desktop && m_desktop->isAvailable(); }
    QList<WindowId> list() const override;
    std::optional<WindowId> activeWindow() const override;
    bool isMinimised(const WindowId &window) const override;
    bool minimise(const WindowId &window) override;
    bool restoreQuietly(const WindowId &window) override;
    bool activate(const WindowId &window) override;

    // The X11 id a window id names; none for text that names no window.
    static std::optional<X11Desktop::WindowId> x11Id(const WindowId &window);

private:
    X11Desktop *m_desktop;
};

class LinuxHostAdapter : public HostAdapter {
public:
    SessionWindows::Change adjust(const AdjustRequest &request) override;
    bool isRunning() const override { return mainProcess().has_value(); }
    std::optional<Timestamp> processStart() const override;
    // _NET_WM_PID of the window and that process's start in ticks since boot.
    std::optional<WindowOwner> windowOwner(const QString &window) const override;

    const HostProgram &program() const { return m_program; }
    // How long open() looks for the new window.
    void setWindowWait(std::chrono::milliseconds wait) { m_windowWait = wait; }

protected:
    LinuxHostAdapter(X11Desktop *desktop, HostProgram program, ProgramLauncher launcher);

    // The program's main process, if it runs.
    virtual std::optional<ProcessTable::Process> mainProcess() const;
    // Whether a process is one of ours (the right executable; subclasses narrow it down).
    virtual bool isOurs(const ProcessTable::Process &process) const;
    // Whether a top-level window belongs to the program.
    virtual bool ownsWindow(X11Desktop::WindowId window) const;
    // Checks an adjust makes besides the window's existence (a terminal's tty).
    virtual bool stillTheSame(const AdjustRequest &) const { return true; }

    qint64 launch(const QStringList &arguments);
    // The first window owned by the program that is not in before, within the wait; prefer
    // picks among several that appeared together. Windows of other programs started meanwhile
    // (another item of the same resume) never count, however early they appear.
    std::optional<X11Desktop::WindowId> newWindow(const QList<X11Desktop::WindowId> &before,
                                                  const std::function<bool(X11Desktop::WindowId)> &prefer = {}) const;
    bool hasDesktop() const { return m_desktop && m_desktop->isAvailable(); }
    // The desktop's windows, the front one first (see X11WindowFacts::frontOrder).
    QList<X11Desktop::WindowId> windowsFrontFirst() const;

    X11Desktop *m_desktop;
    X11Windows m_windows;
    HostProgram m_program;
    ProgramLauncher m_launcher;
    std::chrono::milliseconds m_windowWait{15000};
};

class FileManagerAdapter final : public LinuxHostAdapter {
public:
    FileManagerAdapter(X11Desktop *desktop, HostProgram program, ProgramLauncher launcher = detachedLauncher());
    // arguments[0]: a folder path, made absolute before it reaches the program. Answers the new
    // window; none without a desktop to find it on.
    OpenedWindow open(const QStringList &arguments) override;
    // Front: the folder of the front window among those the file manager lists over D-Bus; none
    // when it publishes none (pcmanfm) or the front one shows no local folder.
    // Every: every folder the file manager lists over D-Bus, each once. A file manager that
    // publishes nothing (PCManFM, Thunar) refuses, with its name as users know it as the detail.
    QStringList folders(WindowReach reach) override;
};

class ChromiumAdapter final : public LinuxHostAdapter {
public:
    // userDataDir: the profile folder the browser runs with; empty means the program's default
    // one, in which case only a browser started without a profile option counts as ours.
    // extraArguments go before every address.
    ChromiumAdapter(X11Desktop *desktop, HostProgram program, QString userDataDir = {}, QStringList extraArguments = {},
                    ProgramLauncher launcher = detachedLauncher());

    // arguments[0]: an http(s) address, opened with --new-window; anything without a scheme is
    // refused. None when the browser runs but no new window of it appeared.
    OpenedWindow open(const QStringList &arguments) override;
    // From the session log in the profile; throws SessionError when only encrypted logs are current.
    std::vector<CapturedTab> tabs(WindowReach reach) override;

    // The profile folder whose session and history are read.
    QString profile() const { return m_profile; }
    // The default profile folder of a Chromium-family program under the XDG config folder.
    static QString defaultProfile(const QString &programName);

protected:
    bool isOurs(const ProcessTable::Process &process) const override;
    bool ownsWindow(X11Desktop::WindowId window) const override;

private:
    QString m_userDataDir;
    QString m_profile;
    QStringList m_extraArguments;
};

class TerminalAdapter final : public LinuxHostAdapter {
public:
    TerminalAdapter(X11Desktop *desktop, HostProgram program, ProgramLauncher launcher = detachedLauncher());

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

// Documents, handed to the desktop's handler for their type (through xdg-open), whatever program
// that is. Its windows are told by process rather than by program: the new window whose owner we
// started, directly or through the handler, or which holds the document open. A recorded window
// is then known by its owner alone (see LinuxSessionWindows::sameProcess).
class DocumentViewerAdapter final : public LinuxHostAdapter {
public:
    // opener: the program that hands a file to its handler ("xdg-open").
    DocumentViewerAdapter(X11Desktop *desktop, QString opener, ProgramLauncher launcher = detachedLauncher());

    // xdg-open on PATH, or "".
    static QString defaultOpener();

    // arguments[0]: the document's absolute path. Answers the new window, or none when the
    // document went to a window that was already there or no window of it can be told.
    OpenedWindow open(const QStringList &arguments) override;
    // The handler is started anew for each document; there is no program to be running.
    bool isRunning() const override { return hasDesktop(); }
    // Viewer windows live as long as their owner: the start of the system stands for the role's.
    std::optional<Timestamp> processStart() const override;

protected:
    // Any window: the driver has already checked that its owner is the recorded one.
    bool ownsWindow(X11Desktop::WindowId) const override { return true; }
};

// A role with no program on this desktop (Firefox not installed). Nothing runs, so every
// recorded window is gone, and an open is refused so the driver hands the page to the system
// browser instead.
class UnavailableHostAdapter final : public HostAdapter {
public:
    OpenedWindow open(const QStringList &) override { throw HostFailure::refused(); }
    SessionWindows::Change adjust(const AdjustRequest &) override { return SessionWindows::Change::missing; }
    bool isRunning() const override { return false; }
    std::optional<Timestamp> processStart() const override { return std::nullopt; }
};
