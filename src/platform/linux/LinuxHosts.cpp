#include "platform/linux/LinuxHosts.h"

#include "platform/linux/ChromiumAdapter.h"
#include "platform/linux/DocumentViewerAdapter.h"
#include "platform/linux/FileManagerAdapter.h"
#include "platform/linux/FirefoxAdapter.h"
#include "platform/linux/TerminalAdapter.h"
#include "platform/linux/WindowBackends.h"
#include "platform/linux/X11Windows.h"

LinuxHosts::LinuxHosts(const DesktopSession &session)
{
    if (session.route.name == QLatin1String("x11"))
        m_desktop = std::make_unique<X11Desktop>();
    m_windows = WindowBackends::windowsFor(session, m_desktop.get());
    makeAdapters(session.type == DesktopSession::Type::wayland ? HostPrograms::Display::wayland
                                                               : HostPrograms::Display::x11);
}

LinuxHosts::LinuxHosts(const QByteArray &display)
    : m_desktop(std::make_unique<X11Desktop>(display)), m_windows(std::make_unique<X11Windows>(m_desktop.get()))
{
    makeAdapters(HostPrograms::Display::x11);
}

void LinuxHosts::makeAdapters(HostPrograms::Display display)
{
    if (const auto program = HostPrograms::fileManager(display))
        m_fileManager = std::make_unique<FileManagerAdapter>(m_windows.get(), *program);
    if (const auto program = HostPrograms::chromium())
        m_browser = std::make_unique<ChromiumAdapter>(m_windows.get(), *program, QString(),
                                                      HostPrograms::displayArguments(*program, display));
    if (const auto program = HostPrograms::firefox())
        m_firefox = std::make_unique<FirefoxAdapter>(m_windows.get(), *program);
    if (m_browser || m_firefox)
        m_defaultBrowser = HostPrograms::defaultBrowserKind();
    if (const auto program = HostPrograms::terminal())
        m_terminal = std::make_unique<TerminalAdapter>(m_windows.get(), *program);
    if (const QString opener = DocumentViewerAdapter::defaultOpener(); !opener.isEmpty())
        m_viewer = std::make_unique<DocumentViewerAdapter>(m_windows.get(), opener);
}

LinuxHosts::~LinuxHosts() = default;

std::map<WindowHost, HostAdapter *> LinuxHosts::adapters() const
{
    std::map<WindowHost, HostAdapter *> result;
    result[WindowHost::firefox] = m_firefox ? static_cast<HostAdapter *>(m_firefox.get()) : &m_noFirefox;
    if (m_fileManager)
        result[WindowHost::fileManager] = m_fileManager.get();
    if (m_browser)
        result[WindowHost::chromium] = m_browser.get();
    if (m_terminal)
        result[WindowHost::terminal] = m_terminal.get();
    if (m_viewer)
        result[WindowHost::viewer] = m_viewer.get();
    return result;
}

LinuxSessionWindows::DefaultBrowser LinuxHosts::defaultBrowser() const
{
    std::optional<WindowHost> host;
    if (m_defaultBrowser == HostProgram::Kind::chromium && m_browser)
        host = WindowHost::chromium;
    else if (m_defaultBrowser == HostProgram::Kind::firefox && m_firefox)
        host = WindowHost::firefox;
    return [host](const QUrl &) { return host; };
}
