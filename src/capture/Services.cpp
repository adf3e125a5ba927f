#include "capture/Services.h"

#include "base/Errors.h"
#include "base/Logging.h"
#include "windows/WindowAutomation.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <exception>
#include <functional>
#include <memory>

namespace {

constexpr QChar recordEnd(0x1E);
constexpr QChar fieldEnd(0x1F);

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

// A host's answer for capture. Hosts are read in-process here, so nothing is trimmed: an address
// keeps whatever the browser reported.
std::optional<QString> everyWindow(HostAdapter *adapter)
{
    try {
        const HostReply reply = adapter->allWindows();
        if (reply.status != HostReply::Status::ok)
            return std::nullopt;
        return QString::fromUtf8(reply.output);
    } catch (const std::exception &error) {
        // Capture has no way to show a failure: the commands report "nothing found" instead.
        qCWarning(lcCapture) << "open windows not read:" << userMessage(error);
        return std::nullopt;
    } catch (...) {
        qCWarning(lcCapture) << "open windows not read: unknown error";
        return std::nullopt;
    }
}

// One browser record: (title part, address part), or none when it has no field separator.
std::optional<std::pair<QString, QString>> record(const QString &piece)
{
    const qsizetype split = piece.indexOf(fieldEnd);
    if (split < 0)
        return std::nullopt;
    return std::pair{piece.left(split), piece.mid(split + 1)};
}

} // namespace

// ---------------------------------------------------------------- every tab

BrowserCaptureService::BrowserCaptureService(CaptureHosts hosts) : m_hosts(std::move(hosts)) {}

std::vector<LinkItem> BrowserCaptureService::links(const QString &records, const QString &browser,
                                                   const QString &symbol)
{
    std::vector<LinkItem> result;
    for (const QString &piece : records.split(recordEnd, Qt::SkipEmptyParts)) {
        const auto fields = record(piece);
        if (!fields || fields->second.isEmpty())
            continue;
        LinkItem link;
        link.title = fields->first.isEmpty() ? fields->second : fields->first;
        link.url = fields->second;
        link.browser = browser;
        link.symbol = symbol;
        link.openOnResume = true;
        result.push_back(std::move(link));
    }
    return result;
}

std::vector<LinkItem> BrowserCaptureService::run(WindowHost host, const QString &browser, const QString &symbol)
{
    const std::optional<QString> answer = everyWindow(adapterFor(m_hosts, host));
    return answer ? links(*answer, browser, symbol) : std::vector<LinkItem>();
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
    QStringList folders;
    QSet<QString> seen;
    for (const WindowHost host : {WindowHost::finder, WindowHost::terminal}) {
        HostAdapter *adapter = adapterFor(m_hosts, host);
        if (!running(adapter))
            continue;
        const std::optional<QString> answer = everyWindow(adapter);
        if (!answer)
            continue;
        for (const QString &folder : answer->split(recordEnd, Qt::SkipEmptyParts)) {
            // The same folder spelled with a trailing separator is still one folder.
            const QString key = CaptureContext::standardizedPath(folder);
            if (!seen.contains(key)) {
                seen.insert(key);
                folders.append(folder);
            }
        }
    }
    return folders;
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

std::vector<Suggestion> CaptureContext::candidates(WindowHost host, const QString &answer)
{
    std::vector<Suggestion> result;
    switch (host) {
    case WindowHost::finder:
    case WindowHost::terminal:
        for (const QString &path : answer.split(recordEnd, Qt::SkipEmptyParts)) {
            Suggestion folder;
            folder.kind = Suggestion::Kind::folder;
            folder.value = standardizedPath(path);
            const QString name = QFileInfo(folder.value).fileName();
            folder.title = name.isEmpty() ? folder.value : name; // the root folder is called "/"
            result.push_back(std::move(folder));
        }
        break;
    case WindowHost::chrome:
    case WindowHost::safari:
        for (const QString &piece : answer.split(recordEnd, Qt::SkipEmptyParts)) {
            const auto fields = record(piece);
            // A record without an address names no page to suggest.
            if (!fields || fields->second.isEmpty())
                continue;
            Suggestion tab;
            tab.kind = Suggestion::Kind::tab;
            tab.value = fields->second;
            tab.title = fields->first;
            tab.browser = host == WindowHost::chrome ? chromeName : firefoxName;
            result.push_back(std::move(tab));
        }
        break;
    case WindowHost::viewer: // shows one document; nothing to suggest
        break;
    }
    return result;
}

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
        const bool everyWindow =
            reach == Reach::everyFolder && (host == WindowHost::finder || host == WindowHost::terminal);
        // Every window's answer passes the runner untouched (its trimming would change a path),
        // and a file manager's refusal to list is kept as a note rather than an error.
        auto kept = std::make_shared<HostReply>();
        std::function<HostReply()> readWindows = [adapter, everyWindow, host, kept]() -> HostReply {
            if (!everyWindow)
                return adapter->frontWindow();
            HostReply reply = adapter->allWindows();
            const bool note = reply.status == HostReply::Status::refused && host == WindowHost::finder;
            if (reply.status != HostReply::Status::ok && !note)
                return reply;
            *kept = std::move(reply);
            return HostReply::answer({});
        };
        QString answer;
        try {
            QCoro::Task<QString> reading = runner.call(host, std::move(readWindows));
            answer = co_await std::move(reading);
            if (everyWindow) {
                answer = QString::fromUtf8(kept->output);
                if (kept->status == HostReply::Status::refused) {
                    result.notes.append(unsharedFoldersNote(answer));
                    continue;
                }
            }
        } catch (const std::exception &error) {
            qCInfo(lcCapture) << "front window not read:" << WindowHosts::rawValue(host) << userMessage(error);
            result.second.append(userMessage(error));
            continue;
        }
        std::vector<Suggestion> found = candidates(host, answer);
        result.first.insert(result.first.end(), std::make_move_iterator(found.begin()),
                            std::make_move_iterator(found.end()));
    }
    co_return result;
}
