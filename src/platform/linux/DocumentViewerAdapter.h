#pragma once
#include "platform/linux/LinuxHostAdapter.h"

// Documents, handed to the desktop's handler for their type (through xdg-open), whatever program
// that is. Its windows are told by process rather than by program: the new window whose owner we
// started, directly or through the handler, or which holds the document open. A recorded window
// is then known by its owner alone (see LinuxSessionWindows::sameProcess).
class DocumentViewerAdapter final : public LinuxHostAdapter {
public:
    // opener: the program that hands a file to its handler ("xdg-open").
    DocumentViewerAdapter(DesktopWindows *windows, QString opener, ProgramLauncher launcher = detachedLauncher());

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
    bool ownsWindow(const Window &) const override { return true; }
};
