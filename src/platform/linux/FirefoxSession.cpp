/*
 * Turns a Firefox mozLz4 session file into windows and tabs, in steps that read() calls in order.
 * decompress checks the header and inflates the single LZ4 block, parse walks the JSON windows and
 * tabs, and browserWindows hands the result on in BrowserTabs form. locate picks which file in a
 * profile to read. Each step returns none on bad input instead of partial data, and sizes taken
 * from the file are bounded by limit before any memory is allocated.
 */
#include "platform/linux/FirefoxSession.h"

#include "base/RegularFile.h"
#include "platform/linux/PlatformLogging.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cmath>
#include <lz4.h>

namespace FirefoxSession {

namespace {

const QByteArray magic("mozLz40\0", 8);
constexpr qsizetype headerSize = 12; // magic + 32-bit size

// A JSON number that is a whole count, as the session writes its 1-based positions.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    // Rejects non-numbers, fractions, infinities and magnitudes over 1e15, keeping the cast to
    // qint64 exact.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 1e15)
        return std::nullopt;
    return qint64(number);
}

std::optional<Tab> tabOf(const QJsonValue &value)
{
    const QJsonArray entries = value.toObject().value(QLatin1String("entries")).toArray();
    if (entries.isEmpty())
        return std::nullopt;
    // The browser itself falls back to the newest entry when a tab has no index yet.
    const QJsonValue indexValue = value.toObject().value(QLatin1String("index"));
    const std::optional<qint64> index = indexValue.isUndefined() || indexValue.isNull()
                                            ? std::optional<qint64>(entries.size())
                                            : wholeNumber(indexValue);
    // The index is 1-based. With 5 entries, index 3 reads entries[2] and a missing index reads
    // entries[4]; an index of 0, 6 or a fraction drops the tab.
    if (!index || *index < 1 || *index > entries.size())
        return std::nullopt;
    const QJsonObject entry = entries.at(qsizetype(*index - 1)).toObject();
    Tab tab;
    tab.url = entry.value(QLatin1String("url")).toString();
    tab.title = entry.value(QLatin1String("title")).toString();
    // A page without a url drops the tab; a missing title stays "".
    if (tab.url.isEmpty())
        return std::nullopt;
    return tab;
}

} // namespace

std::optional<Window> Snapshot::frontWindow() const
{
    // front may be unset, or out of range in a hand-built Snapshot; both give none.
    if (!front || *front < 0 || *front >= windows.size())
        return std::nullopt;
    return windows.at(*front);
}

std::optional<QByteArray> decompress(const QByteArray &file, qsizetype limit)
{
    if (file.size() < headerSize || !file.startsWith(magic))
        return std::nullopt;
    // The 32-bit size sits right after the 8-byte magic, in little-endian order.
    const quint32 declared = qFromLittleEndian<quint32>(file.constData() + magic.size());
    // LZ4 takes int sizes; the limit keeps both sides well inside them.
    if (declared == 0 || qint64(declared) > qint64(limit) || qint64(declared) > qint64(LZ4_MAX_INPUT_SIZE))
        return std::nullopt;
    // Everything after the 12-byte header is one block, and its size must fit LZ4's int input.
    const qsizetype blockSize = file.size() - headerSize;
    if (blockSize > qsizetype(LZ4_MAX_INPUT_SIZE))
        return std::nullopt;
    QByteArray text(qsizetype(declared), Qt::Uninitialized);
    const int written = LZ4_decompress_safe(file.constData() + headerSize, text.data(), int(blockSize), int(declared));
    // A block cut short fails or comes out smaller than the size the browser wrote down.
    if (written != int(declared))
        return std::nullopt;
    return text;
}

std::optional<Snapshot> parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject session = document.object();
    const std::optional<qint64> selected = wholeNumber(session.value(QLatin1String("selectedWindow")));

    Snapshot snapshot;
    const QJsonArray windows = session.value(QLatin1String("windows")).toArray();
    // i counts every window, private ones included, so it matches the file's own numbering used by
    // selectedWindow.
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const QJsonObject window = windows.at(i).toObject();
        if (window.value(QLatin1String("isPrivate")).toBool())
            continue;
        Window read;
        for (const QJsonValue &tabValue : window.value(QLatin1String("tabs")).toArray()) {
            if (const auto tab = tabOf(tabValue))
                read.tabs.append(*tab);
        }
        // front is the position in the kept list. With windows [private, A, B] and selectedWindow
        // 3, i is 2 and front becomes 1, pointing at B. A selected private window is skipped
        // above, so front stays unset.
        if (selected && *selected == i + 1)
            snapshot.front = snapshot.windows.size();
        snapshot.windows.append(read);
    }
    return snapshot;
}

QString locate(const QString &profile)
{
    if (profile.isEmpty())
        return {};
    // The recovery file is tried first; sessionstore.jsonlz4 is used only when the recovery file
    // is absent.
    for (const char *name : {"/sessionstore-backups/recovery.jsonlz4", "/sessionstore.jsonlz4"}) {
        const QFileInfo file(profile + QLatin1String(name));
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return {};
}

std::optional<Snapshot> read(const QString &path, qsizetype limit)
{
    // A block never needs more room than LZ4's bound for the largest session we accept.
    const qint64 largest = qint64(LZ4_compressBound(int(qMin<qint64>(limit, LZ4_MAX_INPUT_SIZE)))) + headerSize;
    const RegularFile::Contents file = RegularFile::read(path, largest);
    if (!file) {
        // Only an oversized file is logged here; a missing or unreadable one fails quietly.
        if (file.outcome == RegularFile::Outcome::tooLarge)
            qCWarning(lcPlatform) << "Firefox session file too large:" << path;
        return std::nullopt;
    }
    const auto text = decompress(file.bytes, limit);
    if (!text) {
        qCWarning(lcPlatform) << "Firefox session file not readable:" << path;
        return std::nullopt;
    }
    auto snapshot = parse(*text);
    if (!snapshot)
        qCWarning(lcPlatform) << "Firefox session file holds no session:" << path;
    return snapshot;
}

BrowserTabs::Windows browserWindows(const Snapshot &snapshot)
{
    BrowserTabs::Windows shown;
    // Only the tabs are copied. front keeps its index, since both lists hold the same windows in
    // the same order.
    for (const Window &window : snapshot.windows)
        shown.windows.append(window.tabs);
    shown.front = snapshot.front;
    return shown;
}

} // namespace FirefoxSession
