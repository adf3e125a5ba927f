/*
 * Opens an address in a new browser window and lists open tabs from the browser's session. Profile
 * options, session reading and title lookup come from the concrete browser's overrides.
 */
#include "platform/linux/BrowserAdapter.h"

#include <QRegularExpression>

BrowserAdapter::BrowserAdapter(DesktopWindows *windows, HostProgram program, QStringList extraArguments,
                               ProgramLauncher launcher)
    : LinuxHostAdapter(windows, std::move(program), std::move(launcher)), m_extraArguments(std::move(extraArguments))
{
}

OpenedWindow BrowserAdapter::open(const QStringList &arguments)
{
    // An address with a scheme starts with a letter; anything else could be read as one of the
    // browser's options.
    const QString address = arguments.value(0);
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (!scheme.match(address).hasMatch())
        throw HostFailure::failed(QStringLiteral("The browser only opens complete addresses."));
    const QStringList command =
        m_extraArguments + profileArguments() + QStringList{QStringLiteral("--new-window"), address};
    // Without a desktop, windows before and after cannot be compared, so the browser is only
    // started and no window is reported.
    if (!hasDesktop()) {
        launch(command);
        return std::nullopt;
    }
    // The window list taken before launching lets newWindow tell which window the launch produced.
    const QList<WindowId> before = windowsNow();
    launch(command);
    if (const auto window = newWindow(before))
        return WindowIdentity{window->id, {}};
    if (isRunning())
        return std::nullopt; // the page went into a window that was already there
    throw HostFailure::failed(QStringLiteral("No window of %1 appeared.").arg(m_program.name));
}

std::vector<CapturedTab> BrowserAdapter::tabs(WindowReach reach)
{
    const std::optional<BrowserTabs::Windows> session = sessionWindows();
    if (!session)
        return {};
    const QList<BrowserTabs::Tab> shown = session->shown(reach);
    // Only tabs without a title are looked up, and titlesOf is not called at all when every tab
    // has one.
    QStringList untitled;
    for (const BrowserTabs::Tab &tab : shown) {
        if (tab.title.isEmpty())
            untitled.append(tab.url);
    }
    return BrowserTabs::capturedTabs(shown, untitled.isEmpty() ? QHash<QString, QString>() : titlesOf(untitled));
}
