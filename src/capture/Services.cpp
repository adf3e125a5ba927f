#include "capture/Services.h"

#include "base/Errors.h"
#include "base/Logging.h"
#include "windows/WindowAutomation.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <exception>
#include <functional>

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
    HostAdapter *finder = adapterFor(m_hosts, WindowHost::finder);
    if (!running(finder))
        return {};
    const std::optional<QString> answer = everyWindow(finder);
    return answer ? answer->split(recordEnd, Qt::SkipEmptyParts) : QStringList();
}

// ---------------------------------------------------------------- front windows

CaptureContext::CaptureContext(CaptureHosts hosts, WindowAutomation *automation)
    : m_hosts(std::move(hosts)), m_automation(automation ? automation : &WindowAutomation::shared())
{
}

QCoro::Task<CaptureContext::Result> CaptureContext::openContext() const
{
    // Copies: the reads outlive this call's view of the context.
    return read(m_hosts, m_automation);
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
    case WindowHost::terminal: {
        if (answer.isEmpty())
            break;
        Suggestion folder;
        folder.kind = Suggestion::Kind::folder;
        folder.value = standardizedPath(answer);
        const QString name = QFileInfo(folder.value).fileName();
        folder.title = name.isEmpty() ? folder.value : name; // the root folder is called "/"
        result.push_back(std::move(folder));
        break;
    }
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

QCoro::Task<CaptureContext::Result> CaptureContext::read(CaptureHosts hosts, WindowAutomation *automation)
{
    WindowAutomation &runner = *automation;
    Result result;
    // The terminal's folder comes right after the file manager's: both give folders.
    for (const WindowHost host : {WindowHost::finder, WindowHost::terminal, WindowHost::safari, WindowHost::chrome}) {
        HostAdapter *adapter = adapterFor(hosts, host);
        // A window read is only meaningful against a run of the host we can name.
        if (!running(adapter) || !adapter->processStart())
            continue;
        std::function<HostReply()> readFront = [adapter] { return adapter->frontWindow(); };
        QString answer;
        try {
            QCoro::Task<QString> reading = runner.call(host, std::move(readFront));
            answer = co_await std::move(reading);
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
