#pragma once
// What is open in the file manager, the terminal and the browsers as suggestion candidates: the
// front windows for shelf scans, and every folder window with the browsers' front windows for
// capture drafts.
#include "capture/CaptureHosts.h"
#include "model/ProjectRecords.h"
#include "model/SessionRecords.h"
#include "windows/HostAdapter.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class WindowAutomation;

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
