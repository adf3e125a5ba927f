#pragma once
// The host-specific half of window control: one adapter per WindowHost role (file manager,
// browser, terminal). The window driver keeps every rule about what to open and how to read
// the answers; an adapter only does the host's work and answers in plain text, the way a small
// script run against the host program would.
#include "model/SessionRecords.h"
#include "model/Timestamp.h"

#include <QByteArray>
#include <QDebug>
#include <QStringList>
#include <optional>

// What an adjust does to a window it finds.
enum class WindowChange {
    inspect,        // only checks that it still exists
    park,           // minimises it
    restoreQuietly, // shows it again without activating it
    focus,          // shows, raises and activates it
};
QDebug operator<<(QDebug debug, WindowChange change);

// One adjust of a window opened earlier.
struct AdjustRequest {
    QString window; // the window id: the identifier's first piece
    WindowChange change = WindowChange::inspect;
    QString folderPath; // the saved folder of a file manager window, or ""
    QString lastPiece;  // the identifier's last piece (a terminal's tty)

    friend bool operator==(const AdjustRequest &, const AdjustRequest &) = default;
};
QDebug operator<<(QDebug debug, const AdjustRequest &request);

// What one host operation answered: its status and its raw output (standard output and error
// together). WindowAutomation decodes and trims the output and turns a failure into the error
// the user sees.
struct HostReply {
    enum class Status {
        ok,      // output is the answer
        failed,  // output says why; shown to the user (cut short)
        refused, // the host or the desktop refused to be controlled by us
    };

    Status status = Status::ok;
    QByteArray output;

    static HostReply answer(QByteArray output) { return {Status::ok, std::move(output)}; }
    static HostReply failure(QByteArray output) { return {Status::failed, std::move(output)}; }
    static HostReply refusal(QByteArray output = {}) { return {Status::refused, std::move(output)}; }
};

// adjust(), frontWindow() and allWindows() run on the automation's serial worker, one at a time
// across the application. open() runs on a worker of its host's own, so it may run while other
// hosts open windows and while any other operation runs: a new window is one that belongs to the
// adapter's program (its process or class), never just one that appeared since the launch.
// isRunning() and processStart() are asked from the main thread, possibly while operations run
// on the workers, so they must be safe to call concurrently.
// An operation that cannot even start the host's program throws (PosixError, FileError…);
// the caller gets that error unchanged.
class HostAdapter {
public:
    virtual ~HostAdapter() = default;

    // Opens a new window of the host. arguments[0] is the target (an absolute folder path, an
    // http(s) address, or a shell line for a terminal); arguments[1] a marker address
    // "about:blank#shelf-{UUID}" that a browser may use to find the page it just opened.
    // Answers the new window's identifier, "unmanaged" when the page went into a window that
    // existed before, or a failure.
    virtual HostReply open(const QStringList &arguments) = 0;

    // Acts on a window opened earlier. Answers "changed", "untouched" (exists, left as it is)
    // or "missing".
    virtual HostReply adjust(const AdjustRequest &request) = 0;

    // Reads what is open, for capture: for a browser, records of title + U+001F + address, each
    // followed by U+001E; for the file manager, folder paths each followed by U+001E (the front
    // window alone: one path, no separator, or nothing). A host that exposes nothing answers "".
    virtual HostReply frontWindow() { return HostReply::answer({}); }
    virtual HostReply allWindows() { return HostReply::answer({}); }

    // Whether the host's program is running now; capture never starts a host that is not.
    virtual bool isRunning() const = 0;
    // Start time of the host's running main process, or none when it is not running. A window
    // id is only meaningful during the run that started at this time.
    virtual std::optional<Timestamp> processStart() const = 0;
    // The process that owns the window with this id now (the identifier's first piece), or
    // none when there is no such window or its owner cannot be told. Asked from the main thread
    // like isRunning().
    virtual std::optional<WindowOwner> windowOwner(const QString &window) const
    {
        Q_UNUSED(window)
        return std::nullopt;
    }
};
