#pragma once
// Firefox as the second browser role: a page opens in a new window of the running browser (or
// starts it), windows are found and moved like every other host's, and what is open comes from
// the session file in its profile.
#include "platform/linux/LinuxHostAdapters.h"

class FirefoxAdapter final : public LinuxHostAdapter {
public:
    // profile: the profile folder to run and read; empty means whatever profile the running
    // browser uses (its command line, else the default of profiles.ini). extraArguments go before
    // every address.
    FirefoxAdapter(X11Desktop *desktop, HostProgram program, QString profile = {}, QStringList extraArguments = {},
                   ProgramLauncher launcher = detachedLauncher());

    // arguments[0]: an address with a scheme, opened with --new-window. None when the browser
    // runs but no new window of it appeared (the page went into one that was there).
    OpenedWindow open(const QStringList &arguments) override;
    // From the session file: the tabs of the window selected last, or of every window.
    std::vector<CapturedTab> tabs(WindowReach reach) override;

    // The profile folder whose session is read; "" when none can be told.
    QString profile() const;

protected:
    // The browser's main process: its content processes and fork server share the executable
    // but carry -contentproc or -forkserver.
    bool isOurs(const ProcessTable::Process &process) const override;
    // A browser window ("Navigator") of the main process; dialogs and the short-lived process
    // that hands an address over are not.
    bool ownsWindow(X11Desktop::WindowId window) const override;

private:
    QString m_profile;
    QStringList m_extraArguments;
};
