#pragma once
// Reading what is open in the file manager and the browsers: every window for the capture
// commands, or only the front windows for shelf scans and capture drafts. The host adapters
// answer in records: for a browser, title + U+001F + address, each followed by U+001E; for the
// file manager, folder paths each followed by U+001E (the front window alone: one path or ""); the
// terminal's front window answers one folder path or "", like the file manager's.
#include "model/ProjectRecords.h"
#include "model/SessionRecords.h"
#include "ports/CaptureSources.h"
#include "windows/HostAdapter.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

class WindowAutomation;

// The host adapters capture reads from; a role without an adapter counts as not running.
using CaptureHosts = std::map<WindowHost, HostAdapter *>;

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

    // The links in one host's answer, in window and tab order.
    static std::vector<LinkItem> links(const QString &records, const QString &browser, const QString &symbol);

private:
    std::vector<LinkItem> run(WindowHost host, const QString &browser, const QString &symbol);

    CaptureHosts m_hosts;
};

// The folders shown in every open file-manager window, as paths exactly as the host gives them
// (a folder open in two windows comes twice). Main thread; never reports an error.
class FinderCaptureService final : public OpenFoldersSource {
public:
    explicit FinderCaptureService(CaptureHosts hosts);

    QStringList captureOpenFolders() override;

private:
    CaptureHosts m_hosts;
};

// The front window of each host as suggestion candidates, for shelf scans and capture drafts.
class CaptureContext {
public:
    using Result = std::pair<std::vector<Suggestion>, QStringList>; // (candidates, error texts)

    // Nothing passed in is owned; the adapters and the automation runner (the shared one when
    // none is given) must outlive the context.
    explicit CaptureContext(CaptureHosts hosts, WindowAutomation *automation = nullptr);

    // Reads the file manager, the terminal, Firefox and the Chromium browser in that order, one at a time on
    // the automation runner. A host that is not running, or whose start time cannot be told, is
    // skipped; a host that fails adds its error text and the others are still read. Call from
    // the main thread; it resumes there.
    QCoro::Task<Result> openContext() const;

    // The candidates in one host's front-window answer.
    static std::vector<Suggestion> candidates(WindowHost host, const QString &answer);

    // path made absolute with ".", "..", repeated and trailing separators dropped; symbolic
    // links are left as they are.
    static QString standardizedPath(const QString &path);

private:
    static QCoro::Task<Result> read(CaptureHosts hosts, WindowAutomation *automation);

    CaptureHosts m_hosts;
    WindowAutomation *m_automation;
};
