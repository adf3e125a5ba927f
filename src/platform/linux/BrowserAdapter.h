#pragma once
// What the two browser roles (a Chromium-family browser, Firefox) do alike: a page opens in a new
// window of the running browser (or starts it), and what is open comes from the session the
// browser keeps in its profile. Each browser says how to name its profile and how to read its
// session.
#include "platform/linux/BrowserTabs.h"
#include "platform/linux/LinuxHostAdapter.h"

#include <QHash>

class BrowserAdapter : public LinuxHostAdapter {
public:
    // arguments[0]: an address with a scheme, opened with --new-window; anything else is refused.
    // None when the browser runs but no new window of it appeared (the page went into one that
    // was there).
    OpenedWindow open(const QStringList &arguments) final;
    // The tabs of the window the user worked in last, or of every window, from the session.
    std::vector<CapturedTab> tabs(WindowReach reach) final;

protected:
    // extraArguments go before every address.
    BrowserAdapter(DesktopWindows *windows, HostProgram program, QStringList extraArguments, ProgramLauncher launcher);

    // The options that make the browser run the profile that is read; none for its default.
    virtual QStringList profileArguments() const = 0;
    // The browser's windows and tabs as its session has them now; none when there is nothing to
    // read. Throws SessionError when the session exists but cannot be read.
    virtual std::optional<BrowserTabs::Windows> sessionWindows() const = 0;
    // Titles, by address, for tabs the session keeps without one.
    virtual QHash<QString, QString> titlesOf(const QStringList &urls) const
    {
        Q_UNUSED(urls)
        return {};
    }

private:
    QStringList m_extraArguments;
};
