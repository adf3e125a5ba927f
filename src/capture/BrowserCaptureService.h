#pragma once
#include "capture/CaptureHosts.h"
#include "model/ProjectRecords.h"
#include "ports/CaptureSources.h"
#include "windows/HostAdapter.h"

#include <QString>
#include <vector>

// Every tab of every Firefox and Chromium window, as links (the Firefox role is stored as
// safari). Runs on the main thread and blocks it while a host answers; never reports an error:
// whatever cannot be read contributes nothing.
class BrowserCaptureService final : public OpenTabsSource {
public:
    // Nothing passed in is owned; the adapters must outlive the service.
    explicit BrowserCaptureService(CaptureHosts hosts);

    // Firefox's tabs (browser "Firefox"), then Chromium's ("Google Chrome"), each address once
    // (the first one wins). A browser that is not running is never asked, so capture never
    // starts one.
    std::vector<LinkItem> captureOpenTabs() override;

    // Links to the tabs, in their order; a tab without an address names no page and is left out.
    static std::vector<LinkItem> links(const std::vector<CapturedTab> &tabs, const QString &browser,
                                       const QString &symbol);

private:
    std::vector<LinkItem> run(WindowHost host, const QString &browser, const QString &symbol);

    CaptureHosts m_hosts;
};
