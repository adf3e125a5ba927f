#pragma once
// What the host roles served by real programs share: the program, its processes, and its windows
// as the session's window system shows them. Each role opens a window by starting its program
// and then finds the window that was not there before; each adjusts a window through the
// window system.
#include "platform/linux/HostPrograms.h"
#include "platform/linux/ProcessTable.h"
#include "platform/linux/ProgramLauncher.h"
#include "windows/DesktopWindows.h"
#include "windows/HostAdapter.h"

#include <chrono>

class LinuxHostAdapter : public HostAdapter {
public:
    SessionWindows::Change adjust(const AdjustRequest &request) override;
    bool isRunning() const override { return mainProcess().has_value(); }
    std::optional<Timestamp> processStart() const override;
    // The process that shows the window and that process's start in ticks since boot.
    std::optional<WindowOwner> windowOwner(const QString &window) const override;

    const HostProgram &program() const { return m_program; }
    // How long open() looks for the new window.
    void setWindowWait(std::chrono::milliseconds wait) { m_windowWait = wait; }

protected:
    using WindowId = DesktopWindows::WindowId;
    using Window = DesktopWindows::Window;

    // windows: the session's window system; not owned, must outlive the adapter.
    LinuxHostAdapter(DesktopWindows *windows, HostProgram program, ProgramLauncher launcher);

    // The program's main process, if it runs.
    virtual std::optional<ProcessTable::Process> mainProcess() const;
    // Whether a process is one of ours (the right executable; subclasses narrow it down).
    virtual bool isOurs(const ProcessTable::Process &process) const;
    // Whether a top-level window belongs to the program.
    virtual bool ownsWindow(const Window &window) const;
    // Checks an adjust makes besides the window's existence (a terminal's tty).
    virtual bool stillTheSame(const AdjustRequest &) const { return true; }

    qint64 launch(const QStringList &arguments);
    // The first window owned by the program that is not in before, within the wait; prefer
    // picks among several that appeared together. Windows of other programs started meanwhile
    // (another item of the same resume) never count, however early they appear.
    std::optional<Window> newWindow(const QList<WindowId> &before, const DesktopWindows::WindowTest &prefer = {}) const;
    bool hasDesktop() const { return m_windows && m_windows->isAvailable(); }
    // The windows listed now; none without a desktop.
    QList<WindowId> windowsNow() const { return hasDesktop() ? m_windows->snapshot().ids() : QList<WindowId>(); }
    // The desktop's windows, the front one first (see DesktopWindows::Snapshot::frontFirst).
    QList<Window> windowsFrontFirst() const;

    DesktopWindows *m_windows;
    HostProgram m_program;
    ProgramLauncher m_launcher;
    std::chrono::milliseconds m_windowWait{15000};
};
