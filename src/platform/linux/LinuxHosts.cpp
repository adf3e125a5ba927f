#include "platform/linux/LinuxHosts.h"

LinuxHosts::LinuxHosts(const QByteArray &display) : m_desktop(std::make_unique<X11Desktop>(display))
{
    if (const auto program = HostPrograms::fileManager())
        m_fileManager = std::make_unique<FileManagerAdapter>(m_desktop.get(), *program);
    if (const auto program = HostPrograms::chromium())
        m_browser = std::make_unique<ChromiumAdapter>(m_desktop.get(), *program);
    if (const auto program = HostPrograms::firefox())
        m_firefox = std::make_unique<FirefoxAdapter>(m_desktop.get(), *program);
    if (m_browser || m_firefox)
        m_defaultBrowser = HostPrograms::defaultBrowserKind();
    if (const auto program = HostPrograms::terminal())
        m_terminal = std::make_unique<TerminalAdapter>(m_desktop.get(), *program);
    if (const QString opener = DocumentViewerAdapter::defaultOpener(); !opener.isEmpty())
        m_viewer = std::make_unique<DocumentViewerAdapter>(m_desktop.get(), opener);
}

LinuxHosts::~LinuxHosts() = default;

std::map<WindowHost, HostAdapter *> LinuxHosts::adapters() const
{
    std::map<WindowHost, HostAdapter *> result;
    result[WindowHost::safari] = m_firefox ? static_cast<HostAdapter *>(m_firefox.get()) : &m_noFirefox;
    if (m_fileManager)
        result[WindowHost::finder] = m_fileManager.get();
    if (m_browser)
        result[WindowHost::chrome] = m_browser.get();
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
        host = WindowHost::chrome;
    else if (m_defaultBrowser == HostProgram::Kind::firefox && m_firefox)
        host = WindowHost::safari;
    return [host](const QUrl &) { return host; };
}
