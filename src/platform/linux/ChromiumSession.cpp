/*
 * Replays a Chromium SNSS session log into windows and tabs. parse walks the size-prefixed
 * commands after the eight-byte header. It keeps per-tab state by tab id and records the order
 * windows are first named, the closed windows and the active window. Afterwards each placed tab
 * joins its window, is sorted by index and reduced to its current page. read loads a bounded file,
 * locate picks the current log in a profile, and browserWindows marks the front window in the
 * shared form.
 */
#include "platform/linux/ChromiumSession.h"

#include "base/RegularFile.h"
#include "platform/linux/PlatformLogging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ChromiumSession {

namespace {

// Command ids of the session log that change which tabs are open where.
enum Command : quint8 {
    setTabWindow = 0,
    setTabIndexInWindow = 2,
    updateTabNavigation = 6,
    setSelectedNavigationIndex = 7,
    setSelectedTabInIndex = 8,
    tabClosed = 16,
    windowClosed = 17,
    setActiveWindow = 20,
};

// Reads little-endian fields of one command's payload, never past its end.
class Reader {
public:
    explicit Reader(QByteArrayView data) : m_data(data) {}

    std::optional<qint32> int32()
    {
        // When fewer than four bytes remain, returns none and does not move.
        if (m_offset + 4 > m_data.size())
            return std::nullopt;
        const qint32 value = qFromLittleEndian<qint32>(m_data.data() + m_offset);
        m_offset += 4;
        return value;
    }
    std::optional<QByteArrayView> bytes(qint64 length)
    {
        if (length < 0 || m_offset + length > m_data.size())
            return std::nullopt;
        const QByteArrayView value = m_data.sliced(m_offset, length);
        // Advancing rounds up to a multiple of four; a 5-byte field moves the offset by 8. The
        // clamp keeps an unpadded last field from leaving the offset past the end.
        m_offset += (length + 3) & ~qint64(3); // fields are 4-byte aligned
        m_offset = std::min<qint64>(m_offset, m_data.size());
        return value;
    }

private:
    QByteArrayView m_data;
    qint64 m_offset = 0;
};

// A pickled payload: its own size first, then the fields.
std::optional<Reader> pickle(QByteArrayView payload)
{
    // The inner size must fit in what follows the four size bytes. The unsigned comparison also
    // rejects a negative size; a 20-byte payload allows sizes up to 16.
    Reader outer(payload);
    const auto size = outer.int32();
    if (!size || quint32(*size) > quint32(payload.size() - 4))
        return std::nullopt;
    return Reader(payload.sliced(4, *size));
}

std::optional<QString> string8(Reader &reader)
{
    const auto length = reader.int32();
    if (!length)
        return std::nullopt;
    const auto data = reader.bytes(*length);
    if (!data)
        return std::nullopt;
    return QString::fromUtf8(*data);
}

std::optional<QString> string16(Reader &reader)
{
    const auto units = reader.int32();
    // Negative counts and counts above 2^28 units give none, which keeps the byte length requested
    // from the reader bounded.
    if (!units || *units < 0 || *units > (1 << 28))
        return std::nullopt;
    const auto data = reader.bytes(qint64(*units) * 2);
    if (!data)
        return std::nullopt;
    QString text(*units, Qt::Uninitialized);
    for (qint32 i = 0; i < *units; ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(data->data() + 2 * i));
    return text;
}

// Everything the log has said so far about one tab: its window, its index there, its selected
// navigation and each navigation entry by index.
struct TabState {
    std::optional<qint32> window;
    qint32 index = 0;
    std::optional<qint32> selectedNavigation;
    std::map<qint32, Tab> navigations;
    qint64 order = 0; // when the log first named it, to break ties between equal indices

    std::optional<Tab> current() const
    {
        if (navigations.empty())
            return std::nullopt;
        if (selectedNavigation) {
            // The selected entry, or the nearest one before it when that was pruned.
            auto it = navigations.upper_bound(*selectedNavigation);
            // upper_bound finds the first entry after the selection, so the entry before it is the
            // selected one or the nearest earlier one; entries 0, 1 and 3 with selection 2 give
            // entry 1. With nothing at or before the selection, the last entry is used.
            if (it != navigations.begin())
                return std::prev(it)->second;
        }
        return navigations.rbegin()->second;
    }
};

} // namespace

std::optional<Window> Snapshot::front() const
{
    if (windows.isEmpty())
        return std::nullopt;
    if (activeWindow) {
        for (const Window &window : windows) {
            if (window.id == *activeWindow)
                return window;
        }
    }
    return windows.last();
}

std::optional<Snapshot> parse(const QByteArray &bytes)
{
    if (bytes.size() < 8 || !bytes.startsWith("SNSS"))
        return std::nullopt;
    const qint32 version = qFromLittleEndian<qint32>(bytes.constData() + 4);
    if (version != 1 && version != 3)
        return std::nullopt; // 5 and up are encrypted

    std::map<qint32, TabState> tabs;
    // Logs can name tens of thousands of windows: every lookup here is a hash, never a scan.
    std::vector<qint32> windowOrder;
    std::unordered_set<qint32> namedWindows;
    std::unordered_set<qint32> closedWindows;
    std::optional<qint32> activeWindow;
    qint64 sequence = 0;
    // Looking up a tab creates it on first mention and gives it the next sequence number.
    auto tab = [&](qint32 id) -> TabState & {
        auto [it, added] = tabs.try_emplace(id);
        if (added)
            it->second.order = sequence++;
        return it->second;
    };
    // Records a window the first time a tab is placed in it; this order becomes the snapshot's
    // window order.
    auto nameWindow = [&](qint32 id) {
        if (namedWindows.insert(id).second)
            windowOrder.push_back(id);
    };

    qint64 offset = 8;
    // Each command is a two-byte little-endian size followed by that many bytes: a one-byte
    // command id, then its payload.
    while (offset + 2 <= bytes.size()) {
        const quint16 size = qFromLittleEndian<quint16>(bytes.constData() + offset);
        offset += 2;
        if (size == 0 || offset + size > bytes.size())
            break; // cut short: keep what the complete commands built
        const auto id = quint8(bytes[offset]);
        const QByteArrayView payload(bytes.constData() + offset + 1, size - 1);
        offset += size;

        Reader fields(payload);
        switch (id) {
        // This payload puts the window id before the tab id, the reverse of the two commands
        // below.
        case setTabWindow: {
            const auto window = fields.int32();
            const auto tabId = fields.int32();
            if (window && tabId) {
                tab(*tabId).window = *window;
                nameWindow(*window);
            }
            break;
        }
        case setTabIndexInWindow: {
            const auto tabId = fields.int32();
            const auto index = fields.int32();
            if (tabId && index)
                tab(*tabId).index = *index;
            break;
        }
        case setSelectedNavigationIndex: {
            const auto tabId = fields.int32();
            const auto index = fields.int32();
            if (tabId && index)
                tab(*tabId).selectedNavigation = *index;
            break;
        }
        // Navigation updates are pickled, unlike the fixed-field commands. A tab id, a navigation
        // index and a URL are required; the title is optional.
        case updateTabNavigation: {
            auto reader = pickle(payload);
            if (!reader)
                break;
            const auto tabId = reader->int32();
            const auto index = reader->int32();
            const auto url = tabId && index ? string8(*reader) : std::nullopt;
            if (!url)
                break;
            const QString title = string16(*reader).value_or(QString());
            tab(*tabId).navigations[*index] = Tab{*url, title};
            break;
        }
        // A closed tab's whole state is dropped, so a later command with the same id starts it
        // afresh with a new order number.
        case tabClosed: {
            if (const auto tabId = fields.int32())
                tabs.erase(*tabId);
            break;
        }
        // A closed window is only marked here and is skipped when the snapshot is built.
        case windowClosed: {
            if (const auto window = fields.int32())
                closedWindows.insert(*window);
            break;
        }
        case setActiveWindow: {
            if (const auto window = fields.int32())
                activeWindow = *window;
            break;
        }
        // Selected-tab commands and all unlisted ids are ignored.
        case setSelectedTabInIndex:
        default:
            break;
        }
    }

    // Each tab goes to its window once, instead of each window looking through every tab.
    std::unordered_map<qint32, std::vector<const TabState *>> tabsOfWindow;
    for (const auto &[tabId, state] : tabs) {
        // Tabs never placed in a window, or with no navigation, are left out. This also ensures
        // current() has a value in the loop below.
        if (state.window && !state.navigations.empty())
            tabsOfWindow[*state.window].push_back(&state);
    }

    Snapshot snapshot;
    snapshot.activeWindow = activeWindow;
    for (qint32 windowId : windowOrder) {
        if (closedWindows.contains(windowId))
            continue;
        const auto found = tabsOfWindow.find(windowId);
        if (found == tabsOfWindow.end())
            continue;
        std::vector<const TabState *> &members = found->second;
        // Sorts by index, then by first mention; two tabs both at index 0 keep the order in which
        // the log first named them.
        std::stable_sort(members.begin(), members.end(), [](const TabState *a, const TabState *b) {
            return a->index != b->index ? a->index < b->index : a->order < b->order;
        });
        Window window{windowId, {}};
        for (const TabState *state : members)
            window.tabs.append(*state->current());
        if (!window.tabs.isEmpty())
            snapshot.windows.append(window);
    }
    return snapshot;
}

std::optional<Snapshot> read(const QString &path)
{
    // At most maxLogBytes are read; an oversized log is logged and otherwise treated like an
    // unreadable one.
    const RegularFile::Contents log = RegularFile::read(path, maxLogBytes);
    if (!log) {
        if (log.outcome == RegularFile::Outcome::tooLarge)
            qCWarning(lcPlatform) << "Chromium session log too large:" << path;
        return std::nullopt;
    }
    return parse(log.bytes);
}

namespace {
// Returns none when the folder is missing or holds no Session_* files.
std::optional<QFileInfo> newestLog(const QString &folder)
{
    const QFileInfoList logs = QDir(folder).entryInfoList({QStringLiteral("Session_*")}, QDir::Files, QDir::Name);
    std::optional<QFileInfo> newest;
    for (const QFileInfo &log : logs) {
        // Names carry their creation time, so the later name wins a tie of modification times.
        if (!newest || log.lastModified() >= newest->lastModified())
            newest = log;
    }
    return newest;
}
} // namespace

Source locate(const QString &profile)
{
    const QString base = profile + QStringLiteral("/Default/");
    const auto plain = newestLog(base + QStringLiteral("Sessions"));
    const auto encrypted = newestLog(base + QStringLiteral("Sessions_Encrypted"));
    // The browser writes both kinds together; a plain log that fell well behind the encrypted
    // one belongs to an earlier run and would show tabs that are long closed.
    constexpr qint64 staleAfterSeconds = 60;
    // For example, a plain log modified 90 seconds before the encrypted one is stale, so the
    // encrypted one is reported; at 30 seconds apart, the plain log is read.
    if (encrypted && (!plain || plain->lastModified().secsTo(encrypted->lastModified()) > staleAfterSeconds))
        return {Source::Status::encrypted, encrypted->absoluteFilePath()};
    if (plain)
        return {Source::Status::readable, plain->absoluteFilePath()};
    return {};
}

BrowserTabs::Windows browserWindows(const Snapshot &snapshot)
{
    BrowserTabs::Windows shown;
    const std::optional<Window> front = snapshot.front();
    for (const Window &window : snapshot.windows) {
        // The front index is the window's position in the output list, which matches its position
        // in snapshot.windows.
        if (front && window.id == front->id)
            shown.front = shown.windows.size();
        shown.windows.append(window.tabs);
    }
    return shown;
}

} // namespace ChromiumSession
