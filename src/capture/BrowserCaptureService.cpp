/*
 * Turns the tabs of every window of the firefox and chromium hosts into links, asking a host only
 * when its adapter reports it running, then keeps the first link for each address. run reads one
 * host through CaptureHost::shown, so a host that throws adds nothing; links does the per-tab
 * conversion.
 */
#include "capture/BrowserCaptureService.h"

#include <QSet>

BrowserCaptureService::BrowserCaptureService(CaptureHosts hosts) : m_hosts(std::move(hosts)) {}

std::vector<LinkItem> BrowserCaptureService::links(const std::vector<CapturedTab> &tabs, const QString &browser,
                                                   const QString &symbol)
{
    std::vector<LinkItem> result;
    for (const CapturedTab &tab : tabs) {
        if (tab.url.isEmpty())
            continue;
        LinkItem link;
        // An untitled tab is labelled with its own address.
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
    HostAdapter *adapter = CaptureHost::adapterFor(m_hosts, host);
    // shown catches any exception, logs it under "open tabs" and returns none, which becomes an
    // empty list here.
    const auto tabs = CaptureHost::shown("open tabs", [adapter] { return adapter->tabs(WindowReach::every); });
    return tabs ? links(*tabs, browser, symbol) : std::vector<LinkItem>();
}

std::vector<LinkItem> BrowserCaptureService::captureOpenTabs()
{
    std::vector<LinkItem> captured;
    auto append = [&captured](std::vector<LinkItem> links) {
        captured.insert(captured.end(), std::make_move_iterator(links.begin()), std::make_move_iterator(links.end()));
    };
    if (CaptureHost::isRunning(CaptureHost::adapterFor(m_hosts, WindowHost::firefox)))
        append(run(WindowHost::firefox, CaptureHost::browserName(WindowHost::firefox), QStringLiteral("safari.fill")));
    if (CaptureHost::isRunning(CaptureHost::adapterFor(m_hosts, WindowHost::chromium)))
        append(run(WindowHost::chromium, CaptureHost::browserName(WindowHost::chromium), QStringLiteral("globe")));

    // Firefox's tabs come first, so its link wins when both browsers show the same address.
    std::vector<LinkItem> unique;
    // Addresses are compared as exact strings: the same page with and without a trailing slash
    // counts as two links.
    QSet<QString> seen;
    for (LinkItem &link : captured) {
        if (seen.contains(link.url))
            continue;
        seen.insert(link.url);
        unique.push_back(std::move(link));
    }
    return unique;
}
