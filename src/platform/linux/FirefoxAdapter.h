#pragma once
// Firefox as the second browser role; what is open comes from the session file in its profile.
#include "platform/linux/BrowserAdapter.h"

class FirefoxAdapter final : public BrowserAdapter {
public:
    // profile: the profile folder to run and read; empty means whatever profile the running
    // browser uses (its command line, else the default of profiles.ini). extraArguments go before
    // every address.
    FirefoxAdapter(DesktopWindows *windows, HostProgram program, QString profile = {}, QStringList extraArguments = {},
                   ProgramLauncher launcher = detachedLauncher());

    // The profile folder whose session is read; "" when none can be told.
    QString profile() const;

protected:
    // The browser's main process: its content processes and fork server share the executable
    // but carry -contentproc or -forkserver.
    bool isOurs(const ProcessTable::Process &process) const override;
    // A browser window ("Navigator") of the main process; dialogs and the short-lived process
    // that hands an address over are not.
    bool ownsWindow(const Window &window) const override;
    QStringList profileArguments() const override;
    // From the session file; the front window is the one selected last.
    std::optional<BrowserTabs::Windows> sessionWindows() const override;

private:
    QString m_profile;
};
