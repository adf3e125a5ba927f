#pragma once
// What Firefox has open, read from the session file it keeps in its profile: a "mozLz4" file
// ("mozLz40\0", the decompressed size as 32-bit little endian, one LZ4 block) holding the
// session as JSON. Private windows never reach that file, and any window marked private is
// skipped all the same. Reads files only; nothing here talks to the browser.
#include "platform/linux/BrowserTabs.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace FirefoxSession {

// A tab's title is "" when the entry has none.
using Tab = BrowserTabs::Tab;

struct Window {
    QList<Tab> tabs; // in their order in the window
    friend bool operator==(const Window &, const Window &) = default;
};

struct Snapshot {
    QList<Window> windows;          // the session's windows in its order, private ones left out
    std::optional<qsizetype> front; // index into windows of the window the user worked in last
    std::optional<Window> frontWindow() const;
};

// Larger sessions are refused rather than decompressed: the size comes from the file, and a
// damaged or hostile one could otherwise ask for any amount of memory.
constexpr qsizetype maxSessionSize = 128 * 1024 * 1024;

// The JSON text of a mozLz4 file. None when the magic is wrong, the file is cut short, the
// declared size is 0 or above limit, or the block does not decompress to exactly that size.
std::optional<QByteArray> decompress(const QByteArray &file, qsizetype limit = maxSessionSize);

// The windows and tabs of a session's JSON; none when it is not a JSON object. A tab's page is
// its entry at the 1-based "index" (the last entry when there is no index); a tab whose index
// is out of range, or whose page has no address, is left out. The front window is the one at
// the 1-based "selectedWindow", unless that is private or out of range.
std::optional<Snapshot> parse(const QByteArray &json);

// The session file of a profile folder: the running browser's recovery file, else the one it
// writes when it closes; "" when there is neither.
QString locate(const QString &profile);

// Reads, decompresses and parses one session file, refusing files too large to hold a session
// of at most limit bytes. None when anything along the way fails.
std::optional<Snapshot> read(const QString &path, qsizetype limit = maxSessionSize);

// The windows' tabs, the front one marked.
BrowserTabs::Windows browserWindows(const Snapshot &snapshot);

using BrowserTabs::capturedTabs;

} // namespace FirefoxSession
