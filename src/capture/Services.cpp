#include "capture/Services.h"

#include "base/Errors.h"
#include "base/Logging.h"
#include "windows/WindowAutomation.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <exception>

namespace {

// Stored browser names of captured links. The Firefox role is stored as safari but its tabs are
// Firefox's, and the driver sends links named so back to it.
const QString firefoxName = QStringLiteral("Firefox");
const QString chromeName = QStringLiteral("Google Chrome");

HostAdapter *adapterFor(const CaptureHosts &hosts, WindowHost host)
{
    const auto found = hosts.find(host);
    return found == hosts.end() ? nullptr : found->second;
}

bool running(const HostAdapter *adapter)
{
    return adapter && adapter->isRunning();
}

// What a host shows, for capture; none when it cannot be read. Capture has no way to show a
// failure: the commands report "nothing found" instead.
template <typename Read> auto shown(const char *what, Read read) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (const std::exception &error) {
        qCWarning(lcCapture) << what << "not read:" << userMessage(error);
    } catch (...) {
        qCWarning(lcCapture) << what << "not read: unknown error";
    }
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------- every tab

BrowserCaptureService::BrowserCaptureService(CaptureHosts hosts) : m_hosts(std::move(hosts)) {}

std::vector<LinkItem> BrowserCaptureService::links(const std::vector<CapturedTab> &tabs, const QString &browser,
                                                   const QString &symbol)
{
    std::vector<LinkItem> result;
    for (const CapturedTab &tab : tabs) {
        if (tab.url.isEmpty())
            continue;
        LinkItem link;
        link.title = tab.title.isEmpty() ? tab.url : tab.title;
        link.url = tab.url;
        link.browser = browser;
        link.symbol = symbol;
        link.openOnResume = true;
        result.push_back(std::move(link));
    }
    return result;
}

std::vector<LinkItem> BrowserCaptureService::run(WindowHost host, const QString &browser, const QString &symbol)
{
    HostAdapter *adapter = adapterFor(m_hosts, host);
    const auto tabs = shown("open tabs", [adapter] { return adapter->tabs(WindowReach::every); });
    return tabs ? links(*tabs, browser, symbol) : std::vector<LinkItem>();
}

std::vector<LinkItem> BrowserCaptureService::captureOpenTabs()
{
    std::vector<LinkItem> captured;
    auto append = [&captured](std::vector<LinkItem> links) {
        captured.insert(captured.end(), std::make_move_iterator(links.begin()), std::make_move_iterator(links.end()));
    };
    if (running(adapterFor(m_hosts, WindowHost::safari)))
        append(run(WindowHost::safari, firefoxName, QStringLiteral("safari.fill")));
    if (running(adapterFor(m_hosts, WindowHost::chrome)))
        append(run(WindowHost::chrome, chromeName, QStringLiteral("globe")));

    // Firefox's tabs come first, so its link wins when both browsers show the same address.
    std::vector<LinkItem> unique;
    QSet<QString> seen;
    for (LinkItem &link : captured) {
        if (seen.contains(link.url))
            continue;
        seen.insert(link.url);
        unique.push_back(std::move(link));
    }
    return unique;
}

// ---------------------------------------------------------------- every folder

FinderCaptureService::FinderCaptureService(CaptureHosts hosts) : m_hosts(std::move(hosts)) {}

QStringList FinderCaptureService::captureOpenFolders()
{
    QStringList captured;
    QSet<QString> seen;
    for (const WindowHost host : {WindowHost::finder, WindowHost::terminal}) {
        HostAdapter *adapter = adapterFor(m_hosts, host);
        if (!running(adapter))
            continue;
        const auto folders = shown("open folders", [adapter] { return adapter->folders(WindowReach::every); });
        if (!folders)
            continue;
        for (const QString &folder : *folders) {
            if (folder.isEmpty())
                continue;
            // The same folder spelled with a trailing separator is still one folder.
            const QString key = CaptureContext::standardizedPath(folder);
            if (!seen.contains(key)) {
                seen.insert(key);
                captured.append(folder);
            }
        }
    }
    return captured;
}

// ---------------------------------------------------------------- front windows

CaptureContext::CaptureContext(CaptureHosts hosts, WindowAutomation *automation, Reach reach)
    : m_hosts(std::move(hosts)), m_automation(automation ? automation : &WindowAutomation::shared()), m_reach(reach)
{
}

QCoro::Task<CaptureContext::Result> CaptureContext::openContext() const
{
    // Copies: the reads outlive this call's view of the context.
    return read(m_hosts, m_automation, m_reach);
}

QString CaptureContext::unsharedFoldersNote(const QString &fileManager)
{
    const QString name = fileManager.trimmed().isEmpty() ? QStringLiteral("Your file manager") : fileManager.trimmed();
    return name + QStringLiteral(" does not share its open folders; folders open in a terminal are listed.");
}

QString CaptureContext::standardizedPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // cleanPath keeps ".." that climbs above the root; the root's parent is the root.
    while (clean == QLatin1String("/..") || clean.startsWith(QLatin1String("/../")))
        clean.remove(0, 3);
    if (clean.isEmpty())
        clean = QStringLiteral("/");
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

std::vector<Suggestion> CaptureContext::folderCandidates(const QStringList &folders)
{
    std::vector<Suggestion> result;
    for (const QString &path : folders) {
        if (path.isEmpty())
            continue;
        Suggestion folder;
        folder.kind = Suggestion::Kind::folder;
        folder.value = standardizedPath(path);
        const QString name = QFileInfo(folder.value).fileName();
        folder.title = name.isEmpty() ? folder.value : name; // the root folder is called "/"
        result.push_back(std::move(folder));
    }
    return result;
}

std::vector<Suggestion> CaptureContext::tabCandidates(WindowHost host, const std::vector<CapturedTab> &tabs)
{
    std::vector<Suggestion> result;
    for (const CapturedTab &captured : tabs) {
        // A tab without an address names no page to suggest.
        if (captured.url.isEmpty())
            continue;
        Suggestion tab;
        tab.kind = Suggestion::Kind::tab;
        tab.value = captured.url;
        tab.title = captured.title;
        tab.browser = host == WindowHost::chrome ? chromeName : firefoxName;
        result.push_back(std::move(tab));
    }
    return result;
}

namespace {
// What one host shows in the windows read, or the file manager's refusal to list its folders.
struct Shown {
    QStringList folders;
    std::vector<CapturedTab> tabs;
    std::optional<QString> unsharedBy; // the file manager's name as users know it
};
} // namespace

QCoro::Task<CaptureContext::Result> CaptureContext::read(CaptureHosts hosts, WindowAutomation *automation, Reach reach)
{
    WindowAutomation &runner = *automation;
    Result result;
    // The terminal's folder comes right after the file manager's: both give folders.
    for (const WindowHost host : {WindowHost::finder, WindowHost::terminal, WindowHost::safari, WindowHost::chrome}) {
        HostAdapter *adapter = adapterFor(hosts, host);
        // A window read is only meaningful against a run of the host we can name.
        if (!running(adapter) || !adapter->processStart())
            continue;
        const bool browser = host == WindowHost::safari || host == WindowHost::chrome;
        const WindowReach folderReach = reach == Reach::everyFolder ? WindowReach::every : WindowReach::front;
        // A file manager's refusal to list every folder is kept as a note rather than an error.
        auto readWindows = [adapter, browser, folderReach, host]() -> Shown {
            Shown seen;
            if (browser) {
                seen.tabs = adapter->tabs(WindowReach::front);
                return seen;
            }
            try {
                seen.folders = adapter->folders(folderReach);
            } catch (const HostFailure &failure) {
                if (folderReach != WindowReach::every || host != WindowHost::finder ||
                    failure.kind() != HostFailure::Kind::refused)
                    throw;
                seen.unsharedBy = failure.detail();
            }
            return seen;
        };
        Shown seen;
        try {
            QCoro::Task<Shown> reading = runner.call(host, std::move(readWindows));
            seen = co_await std::move(reading);
        } catch (const std::exception &error) {
            qCInfo(lcCapture) << "front window not read:" << WindowHosts::rawValue(host) << userMessage(error);
            result.second.append(userMessage(error));
            continue;
        }
        if (seen.unsharedBy) {
            result.notes.append(unsharedFoldersNote(*seen.unsharedBy));
            continue;
        }
        std::vector<Suggestion> found = browser ? tabCandidates(host, seen.tabs) : folderCandidates(seen.folders);
        result.first.insert(result.first.end(), std::make_move_iterator(found.begin()),
                            std::make_move_iterator(found.end()));
    }
    co_return result;
}
