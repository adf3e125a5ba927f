#pragma once
// The Chromium-family browser role (Chromium, Google Chrome, Brave).
#include "platform/linux/BrowserAdapter.h"

class ChromiumAdapter final : public BrowserAdapter {
public:
    // userDataDir: the profile folder the browser runs with; empty means the program's default
    // one, in which case only a browser started without a profile option counts as ours.
    // extraArguments go before every address.
    ChromiumAdapter(DesktopWindows *windows, HostProgram program, QString userDataDir = {},
                    QStringList extraArguments = {}, ProgramLauncher launcher = detachedLauncher());

    // The profile folder whose session and history are read.
    QString profile() const { return m_profile; }
    // The default profile folder of a Chromium-family program under the XDG config folder.
    static QString defaultProfile(const QString &programName);

protected:
    bool isOurs(const ProcessTable::Process &process) const override;
    bool ownsWindow(const Window &window) const override;
    QStringList profileArguments() const override;
    // From the session log in the profile; throws SessionError when only encrypted logs are current.
    std::optional<BrowserTabs::Windows> sessionWindows() const override;
    // From the browser's history.
    QHash<QString, QString> titlesOf(const QStringList &urls) const override;

private:
    QString m_userDataDir;
    QString m_profile;
};
