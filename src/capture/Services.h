#pragma once
// Reading what is open in the file manager, the terminal and the browsers: every window for the
// capture commands, the front windows for shelf scans, and every folder window with the
// browsers' front windows for capture drafts.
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

    // Links to the tabs, in their order; a tab without an address names no page and is left out.
    static std::vector<LinkItem> links(const std::vector<CapturedTab> &tabs, const QString &browser,
                                       const QString &symbol);

private:
    std::vector<LinkItem> run(WindowHost host, const QString &browser, const QString &symbol);

    CaptureHosts m_hosts;
};

// The folders shown in every open file-manager window, then the folder of every terminal window,
// as paths exactly as the hosts give them, a folder open in several windows once. Main thread;
// never reports an error.
class FinderCaptureService final : public OpenFoldersSource {
public:
    explicit FinderCaptureService(CaptureHosts hosts);

    QStringList captureOpenFolders() override;

private:
    CaptureHosts m_hosts;
};

// What is open as suggestion candidates, for shelf scans and capture drafts.
class CaptureContext {
public:
    // (candidates, error texts), and notes on what could not be seen at all.
    struct Result : std::pair<std::vector<Suggestion>, QStringList> {
        Result() = default;
        Result(std::vector<Suggestion> candidates, QStringList errors, QStringList notes = {})
            : pair(std::move(candidates), std::move(errors)), notes(std::move(notes))
        {
        }
        QStringList notes;
    };

    enum class Reach {
        frontWindows, // the front window of each host: what the user works on now
        everyFolder,  // every file manager and terminal window, and the browsers' front windows
    };

    // Nothing passed in is owned; the adapters and the automation runner (the shared one when
    // none is given) must outlive the context.
    explicit CaptureContext(CaptureHosts hosts, WindowAutomation *automation = nullptr,
                            Reach reach = Reach::frontWindows);

    // Reads the file manager, the terminal, Firefox and the Chromium browser in that order, one at a time on
    // the automation runner. A host that is not running, or whose start time cannot be told, is
    // skipped; a host that fails adds its error text and the others are still read. With every
    // folder, a file manager that refuses to list its windows adds unsharedFoldersNote(its name)
    // to the notes instead. Call from the main thread; it resumes there.
    QCoro::Task<Result> openContext() const;

    // The one line that says the file manager's folders cannot be seen; fileManager is its name
    // as users know it, or "" when that is unknown.
    static QString unsharedFoldersNote(const QString &fileManager);

    // The candidates for folders a host shows, and for tabs of host (a browser).
    static std::vector<Suggestion> folderCandidates(const QStringList &folders);
    static std::vector<Suggestion> tabCandidates(WindowHost host, const std::vector<CapturedTab> &tabs);

    // path made absolute with ".", "..", repeated and trailing separators dropped; symbolic
    // links are left as they are.
    static QString standardizedPath(const QString &path);

private:
    static QCoro::Task<Result> read(CaptureHosts hosts, WindowAutomation *automation, Reach reach);

    CaptureHosts m_hosts;
    WindowAutomation *m_automation;
    Reach m_reach;
};
