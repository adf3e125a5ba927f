#include "capture/CaptureContext.h"

#include "base/Errors.h"
#include "capture/CaptureLogging.h"
#include "windows/WindowAutomation.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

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
        tab.browser = CaptureHost::browserName(host);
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
    for (const WindowHost host :
         {WindowHost::fileManager, WindowHost::terminal, WindowHost::firefox, WindowHost::chromium}) {
        HostAdapter *adapter = CaptureHost::adapterFor(hosts, host);
        // A window read is only meaningful against a run of the host we can name.
        if (!CaptureHost::isRunning(adapter) || !adapter->processStart())
            continue;
        const bool browser = host == WindowHost::firefox || host == WindowHost::chromium;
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
                if (folderReach != WindowReach::every || host != WindowHost::fileManager ||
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
