#pragma once
// The windows of a Plasma (KWin) Wayland session. Every question is one generated KWin script run
// through D-Bus (see KWinScripting.h); window ids are KWin's internalId ("{…}"), stable while the
// window lives. Any thread may ask; each request waits a bounded time for KWin's answer.
#include "platform/linux/KWinScripting.h"
#include "windows/DesktopWindows.h"

class KWinWindows final : public DesktopWindows {
public:
    explicit KWinWindows(QDBusConnection bus = QDBusConnection::sessionBus(),
                         std::chrono::milliseconds answerWait = std::chrono::seconds(2));

    bool isAvailable() const override { return m_runner.isAvailable(); }
    Snapshot snapshot() const override;
    bool minimise(const WindowId &window) override;
    bool restoreQuietly(const WindowId &window) override;
    bool activate(const WindowId &window) override;

    // A window as the port names it, from what a KWin script reported.
    static Window fromScript(const KWinScript::Window &window);

private:
    std::optional<KWinScript::WindowState> act(const KWinScriptRunner::Generator &generate);

    KWinScriptRunner m_runner;
};
