#pragma once
// What a Chromium-family browser has open, read from the session log it keeps in its profile.
// The log ("SNSS") is a header followed by commands that build the windows and tabs up step by
// step; replaying the commands that matter gives every window's tabs and current pages.
// Reads files only; nothing here talks to the browser.
#include "platform/linux/BrowserTabs.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace ChromiumSession {

// A tab's title is "" when the log has none (recent versions write none).
using Tab = BrowserTabs::Tab;

struct Window {
    qint32 id = 0;
    QList<Tab> tabs; // in their order in the window
};

struct Snapshot {
    QList<Window> windows; // in the order the log first named them
    std::optional<qint32> activeWindow;

    // The window the user worked in last: the active one while it still exists, else the last
    // one named.
    std::optional<Window> front() const;
};

// Replays a whole log. None when the header is not a readable session log; a log cut short or
// with damaged commands gives whatever the intact commands before the damage built.
std::optional<Snapshot> parse(const QByteArray &bytes);

// Logs are a few megabytes; anything past this is not one and is not read.
constexpr qint64 maxLogBytes = 128LL * 1024 * 1024;

// Reads and replays the log at path; none when it cannot be read or is not a session log.
std::optional<Snapshot> read(const QString &path);

// The session log to read in a profile folder (a browser's user-data folder).
struct Source {
    enum class Status {
        readable,  // path names a plain session log
        encrypted, // only logs the browser encrypted are current
        none,      // the profile has no session log
    };
    Status status = Status::none;
    QString path;
};
Source locate(const QString &profile);

// The windows' tabs, the front() one marked.
BrowserTabs::Windows browserWindows(const Snapshot &snapshot);

using BrowserTabs::capturedTabs;

} // namespace ChromiumSession
