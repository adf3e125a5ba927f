#pragma once
// The host-specific half of window control: one adapter per WindowHost role (file manager,
// browser, terminal, document viewer). The window driver keeps every rule about what to open and
// what an answer means; an adapter only does the host's work and answers in the types below.
#include "base/Errors.h"
#include "model/SessionRecords.h"
#include "model/Timestamp.h"

#include <QDebug>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What an adjust does to a window it finds.
enum class WindowChange {
    inspect,        // only checks that it still exists
    park,           // minimises it
    restoreQuietly, // shows it again without activating it
    focus,          // shows, raises and activates it
};
QDebug operator<<(QDebug debug, WindowChange change);

namespace SessionWindows {
// What an adjust found.
enum class Change {
    changed,   // found, and its state was set
    missing,   // the window, or the host run it belonged to, is gone
    untouched, // exists and was left as it is
};
} // namespace SessionWindows

// One adjust of a window opened earlier.
struct AdjustRequest {
    QString window; // the window id: the identifier's first piece
    WindowChange change = WindowChange::inspect;
    QString folderPath; // the saved folder of a file manager window, or ""
    QString lastPiece;  // the identifier's last piece (a terminal's tty)

    friend bool operator==(const AdjustRequest &, const AdjustRequest &) = default;
};
QDebug operator<<(QDebug debug, const AdjustRequest &request);

// The window an open made, as the window system and the host know it.
struct WindowIdentity {
    QString window;   // the window system's id of the window
    QString terminal; // the tty a terminal window shows, or ""

    // The form a ManagedWindow keeps: "window", or "window|tty" for a terminal.
    QString identifier() const { return terminal.isEmpty() ? window : window + u'|' + terminal; }

    friend bool operator==(const WindowIdentity &, const WindowIdentity &) = default;
};

// What an open answers: the new window, or none when the target is open but no window of it is to
// be managed (it went into a window that was there before, or no window can be told on this
// desktop).
using OpenedWindow = std::optional<WindowIdentity>;

// One open tab of a browser window. The title is the browser's, else one from its history, else
// empty; the address is exactly as the browser has it.
struct CapturedTab {
    QString title;
    QString url;

    friend bool operator==(const CapturedTab &, const CapturedTab &) = default;
};

// Which windows a read looks at.
enum class WindowReach {
    front, // the front window of the host only
    every, // every window of the host
};

// A host operation that the host did not complete. The automation runner turns it into the
// SessionError the user sees, naming the host.
class HostFailure : public UserFacingError {
public:
    enum class Kind {
        failed,  // detail says why; shown to the user (cut short)
        refused, // the host or the desktop refused to be controlled by us; detail may name the program
    };

    static HostFailure failed(const QString &detail) { return HostFailure(Kind::failed, detail); }
    static HostFailure refused(const QString &detail = {}) { return HostFailure(Kind::refused, detail); }

    Kind kind() const { return m_kind; }
    QString detail() const { return m_detail; }

private:
    HostFailure(Kind kind, const QString &detail) : UserFacingError(detail), m_kind(kind), m_detail(detail) {}

    Kind m_kind;
    QString m_detail;
};

// adjust() and the reads run on the automation's serial worker, one at a time across the
// application. open() runs on a worker of its host's own, so it may run while other hosts open
// windows and while any other operation runs: a new window is one that belongs to the adapter's
// program (its process or class), never just one that appeared since the launch.
// isRunning(), processStart() and windowOwner() are asked from the main thread, possibly while
// operations run on the workers, so they must be safe to call concurrently.
// An operation the host does not complete throws HostFailure; one that cannot even start the
// host's program throws what the launch threw (PosixError, FileError…), which reaches the caller
// unchanged.
class HostAdapter {
public:
    virtual ~HostAdapter() = default;

    // Opens a new window of the host. arguments[0] is the target (an absolute folder path, an
    // http(s) address, a document's absolute path, or a shell line for a terminal); arguments[1] a
    // marker address "about:blank#shelf-{UUID}" that a browser may use to find the page it just
    // opened.
    virtual OpenedWindow open(const QStringList &arguments) = 0;

    // Acts on a window opened earlier: changed, untouched (exists, left as it is) or missing.
    virtual SessionWindows::Change adjust(const AdjustRequest &request) = 0;

    // For capture: the folders a file manager or terminal shows (the front window's alone, or
    // every window's, each folder once), and the tabs a browser shows (of the front window, or of
    // every window, in window and tab order). A host that shows no such thing, or exposes
    // nothing, answers none.
    virtual QStringList folders(WindowReach reach)
    {
        Q_UNUSED(reach)
        return {};
    }
    virtual std::vector<CapturedTab> tabs(WindowReach reach)
    {
        Q_UNUSED(reach)
        return {};
    }

    // Whether the host's program is running now; capture never starts a host that is not.
    virtual bool isRunning() const = 0;
    // Start time of the host's running main process, or none when it is not running. A window
    // id is only meaningful during the run that started at this time.
    virtual std::optional<Timestamp> processStart() const = 0;
    // The process that owns the window with this id now (the identifier's first piece), or
    // none when there is no such window or its owner cannot be told.
    virtual std::optional<WindowOwner> windowOwner(const QString &window) const
    {
        Q_UNUSED(window)
        return std::nullopt;
    }
};
