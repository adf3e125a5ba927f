/*
 * Collects folders from every window of the fileManager host, then the terminal host, skipping
 * hosts that are not running or fail to answer, and keeps each folder once.
 */
#include "capture/FolderCaptureService.h"

#include "capture/CaptureContext.h"

#include <QSet>

FolderCaptureService::FolderCaptureService(CaptureHosts hosts) : m_hosts(std::move(hosts)) {}

QStringList FolderCaptureService::captureOpenFolders()
{
    QStringList captured;
    QSet<QString> seen;
    for (const WindowHost host : {WindowHost::fileManager, WindowHost::terminal}) {
        HostAdapter *adapter = CaptureHost::adapterFor(m_hosts, host);
        if (!CaptureHost::isRunning(adapter))
            continue;
        const auto folders =
            CaptureHost::shown("open folders", [adapter] { return adapter->folders(WindowReach::every); });
        if (!folders)
            continue;
        for (const QString &folder : *folders) {
            if (folder.isEmpty())
                continue;
            // The same folder spelled with a trailing separator is still one folder.
            const QString key = CaptureContext::standardizedPath(folder);
            if (!seen.contains(key)) {
                seen.insert(key);
                // The key is standardized but the host's own spelling is kept, so the first
                // spelling seen wins, e.g. "/tmp/x/" before "/tmp/x" keeps "/tmp/x/".
                captured.append(folder);
            }
        }
    }
    return captured;
}
