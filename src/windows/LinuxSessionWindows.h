#pragma once
// Opening shelf items in windows of other programs, and parking, restoring, focusing or
// checking those windows later.
#include "model/RestoreAction.h"
#include "model/SessionRecords.h"
#include "windows/HostAdapter.h"
#include "windows/SessionError.h"
#include "windows/SessionWindowDriving.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

class Workspace;
class WindowAutomation;

// The driver over the host adapters. Holds no state between calls.
class LinuxSessionWindows final : public SessionWindowDriving {
public:
    // The host that would open an address by default, if it is one of ours.
    using DefaultBrowser = std::function<std::optional<WindowHost>(const QUrl &)>;
    // Suspends the caller for a while, on a monotonic clock.
    using Wait = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    static constexpr std::chrono::milliseconds retryDelay{250};

    // adapters: the hosts this desktop has; a host without one has its links, folders and
    // documents opened by the system, unmanaged. Nothing passed in is owned; all of it must outlive the driver.
    LinuxSessionWindows(std::map<WindowHost, HostAdapter *> adapters, Workspace *workspace,
                        DefaultBrowser defaultBrowser, WindowAutomation *automation = nullptr, Wait wait = {});

    QCoro::Task<std::optional<ManagedWindow>> open(RestoreAction action) override;
    QCoro::Task<SessionWindows::Change> adjust(ManagedWindow window, WindowChange change) override;

    // Start time of the host's running process; none when it is not running (or has no adapter).
    std::optional<Timestamp> launchDate(WindowHost host) const;
    // Whether window is still the one recorded: owned by the same process (pid and start time)
    // when its owner was recorded, which holds across our own restarts; for an older record,
    // whether the host still runs as the process that opened it. A viewer's window without a
    // recorded owner never is. Asks the window system and /proc: on the host's worker.
    static bool sameProcess(const HostAdapter *hostAdapter, const ManagedWindow &window);
    static std::optional<Timestamp> launchDateOf(const HostAdapter *hostAdapter);

    // "cd -- '{dir}' && {command}" with the directory single-quoted, or the command alone. A
    // relative directory is taken literally from the application's own directory and written
    // absolute. Throws SessionError for an empty directory or a NUL in the command or directory.
    static QString shellLine(const CommandItem &command);
    // What an adjust sends the host: the identifier split into window id and last piece, and
    // the saved folder.
    static AdjustRequest adjustRequest(const ManagedWindow &window, WindowChange change);
    // A stored browser name's host: "Google Chrome", "Chrome" and "Chromium" go to the Chromium
    // role, "Firefox" and "Safari" to the Firefox role (stored as safari); any other name has none.
    static std::optional<WindowHost> browserHost(const QString &browser);
    // Waits on a precise timer.
    static QCoro::Task<> settle(std::chrono::milliseconds delay);

private:
    HostAdapter *adapter(WindowHost host) const;
    // url: the parsed address when the action is a link.
    QCoro::Task<std::optional<ManagedWindow>> openInHost(RestoreAction action, WindowHost host, QString target,
                                                         std::optional<QUrl> url);

    std::map<WindowHost, HostAdapter *> m_adapters;
    Workspace *m_workspace;
    DefaultBrowser m_defaultBrowser;
    WindowAutomation *m_automation;
    Wait m_wait;
};
