#include "model/JsonWriter.h"

#include "model/JsonKeys.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Qt keeps an integral double whose magnitude fits a double's mantissa as an integer and
// prints it in full; any other finite number goes through the shortest 'g' form.
constexpr double largestExactInteger = 9007199254740992.0; // 2^53

char hexDigit(unsigned digit)
{
    return char(digit < 10 ? '0' + digit : 'a' + digit - 10);
}

} // namespace

JsonWriter::JsonWriter()
{
    m_buffer.resize(4096);
}

JsonWriter JsonWriter::fragment(int depth)
{
    Q_ASSERT(depth >= 0 && depth < 16);
    JsonWriter writer;
    writer.m_baseDepth = depth;
    writer.m_depth = depth;
    // Its one value follows whatever the enclosing document writes before it.
    writer.m_afterKey = true;
    return writer;
}

char *JsonWriter::reserve(qsizetype count)
{
    if (m_size + count > m_buffer.size())
        m_buffer.resize(qMax(m_buffer.size() * 2, m_size + count));
    return m_buffer.data() + m_size;
}

void JsonWriter::write(const char *data, qsizetype count)
{
    std::memcpy(reserve(count), data, size_t(count));
    m_size += count;
}

void JsonWriter::writeIndent(int level)
{
    const qsizetype count = qsizetype(level) * 4;
    std::memset(reserve(count), ' ', size_t(count));
    m_size += count;
}

// Every value is either an object member (its key already written) or an array element.
void JsonWriter::beforeElement()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_depth == 0)
        return;
    if (!m_empty[m_depth - 1])
        write(",\n", 2);
    m_empty[m_depth - 1] = false;
    writeIndent(m_depth);
}

void JsonWriter::beginContainer(char bracket)
{
    beforeElement();
    Q_ASSERT(m_depth < int(std::size(m_empty)));
    const char opening[2] = {bracket, '\n'};
    write(opening, 2);
    m_empty[m_depth] = true;
#ifndef QT_NO_DEBUG
    m_lastKey[m_depth].clear();
#endif
    ++m_depth;
}

void JsonWriter::endContainer(char bracket)
{
    Q_ASSERT(m_depth > 0 && !m_afterKey);
    --m_depth;
    if (!m_empty[m_depth])
        write("\n", 1);
    writeIndent(m_depth);
    write(&bracket, 1);
}

void JsonWriter::beginObject()
{
    beginContainer('{');
}
void JsonWriter::endObject()
{
    endContainer('}');
}
void JsonWriter::beginArray()
{
    beginContainer('[');
}
void JsonWriter::endArray()
{
    endContainer(']');
}

void JsonWriter::checkKeyOrder([[maybe_unused]] const QString &key)
{
    Q_ASSERT(m_depth > 0 && !m_afterKey);
#ifndef QT_NO_DEBUG
    Q_ASSERT_X(m_empty[m_depth - 1] || m_lastKey[m_depth - 1] < key, "JsonWriter::key", "keys out of order");
    m_lastKey[m_depth - 1] = key;
#endif
}

// A record's own keys are plain ASCII names that need no escaping.
void JsonWriter::key(QLatin1StringView asciiKey)
{
#ifndef QT_NO_DEBUG
    checkKeyOrder(QString(asciiKey));
#endif
    beforeElement();
    const qsizetype length = asciiKey.size();
    char *out = reserve(length + 4);
    out[0] = '"';
    std::memcpy(out + 1, asciiKey.data(), size_t(length));
    std::memcpy(out + 1 + length, "\": ", 3);
    m_size += length + 4;
    m_afterKey = true;
}

void JsonWriter::key(const QString &key)
{
    checkKeyOrder(key);
    beforeElement();
    writeString(key.constData(), key.size());
    write(": ", 2);
    m_afterKey = true;
}

void JsonWriter::value(const QString &text)
{
    beforeElement();
    writeString(text.constData(), text.size());
}

void JsonWriter::value(bool flag)
{
    beforeElement();
    if (flag)
        write("true", 4);
    else
        write("false", 5);
}

void JsonWriter::value(double number)
{
    beforeElement();
    if (!std::isfinite(number)) {
        m_nonFinite = true;
        write("null", 4);
        return;
    }
    if (std::trunc(number) == number && std::fabs(number) <= largestExactInteger) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, qint64(number));
        write(digits, result.ptr - digits);
        return;
    }
    const QByteArray text = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    write(text.constData(), text.size());
}

void JsonWriter::value(const QUuid &id)
{
    // The same text as Uuid::text, without going through UTF-16.
    QByteArray text = id.toByteArray(QUuid::WithoutBraces);
    for (char &c : text) {
        if (c >= 'a' && c <= 'f')
            c = char(c - 'a' + 'A');
    }
    beforeElement();
    char *out = reserve(text.size() + 2);
    out[0] = '"';
    std::memcpy(out + 1, text.constData(), size_t(text.size()));
    out[text.size() + 1] = '"';
    m_size += text.size() + 2;
}

void JsonWriter::cutPiece()
{
    if (m_size > 0)
        m_pieces.emplace_back(m_buffer.constData(), m_size);
    m_size = 0;
}

void JsonWriter::rawElement(const QByteArray &bytes)
{
    // Below this, copying is cheaper than another piece.
    constexpr qsizetype sharedFrom = 4096;
    beforeElement();
    if (bytes.size() < sharedFrom) {
        write(bytes.constData(), bytes.size());
        return;
    }
    cutPiece();
    m_pieces.push_back(bytes);
}

// Qt's escaping: quote, backslash and control characters escaped (the usual short forms
// where JSON has them, else \u00XX), everything else as UTF-8, and a UTF-16 unit that is
// not part of a valid surrogate pair as \uXXXX in lower-case hex.
void JsonWriter::writeString(const QChar *text, qsizetype length)
{
    // At most six bytes per UTF-16 unit (\uXXXX), plus the quotes.
    char *const start = reserve(length * 6 + 2);
    char *out = start;
    *out++ = '"';
    const char16_t *in = reinterpret_cast<const char16_t *>(text);
    const char16_t *const end = in + length;
    while (in != end) {
        const char16_t u = *in++;
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                *out++ = char(u);
                continue;
            }
            *out++ = '\\';
            switch (u) {
            case '"':
                *out++ = '"';
                break;
            case '\\':
                *out++ = '\\';
                break;
            case '\b':
                *out++ = 'b';
                break;
            case '\f':
                *out++ = 'f';
                break;
            case '\n':
                *out++ = 'n';
                break;
            case '\r':
                *out++ = 'r';
                break;
            case '\t':
                *out++ = 't';
                break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = hexDigit(u >> 4);
                *out++ = hexDigit(u & 0xf);
            }
        } else if (u < 0x800) {
            *out++ = char(0xc0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *out++ = char(0xe0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3f));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && in != end && QChar::isLowSurrogate(*in)) {
            const char32_t code = QChar::surrogateToUcs4(u, *in++);
            *out++ = char(0xf0 | (code >> 18));
            *out++ = char(0x80 | ((code >> 12) & 0x3f));
            *out++ = char(0x80 | ((code >> 6) & 0x3f));
            *out++ = char(0x80 | (code & 0x3f));
        } else {
            *out++ = '\\';
            *out++ = 'u';
            *out++ = hexDigit((u >> 12) & 0xf);
            *out++ = hexDigit((u >> 8) & 0xf);
            *out++ = hexDigit((u >> 4) & 0xf);
            *out++ = hexDigit(u & 0xf);
        }
    }
    *out++ = '"';
    m_size += out - start;
}

QByteArray JsonWriter::takeFragment()
{
    Q_ASSERT(m_depth == m_baseDepth && !m_afterKey);
    m_buffer.truncate(m_size);
    m_size = 0;
    return std::move(m_buffer);
}

QByteArray JsonWriter::take()
{
    Q_ASSERT(m_depth == 0);
    if (!m_pieces.empty()) {
        QByteArray whole;
        for (const QByteArray &piece : takePieces())
            whole.append(piece);
        return whole;
    }
    write("\n", 1);
    m_buffer.truncate(m_size);
    m_size = 0;
    return std::move(m_buffer);
}

std::vector<QByteArray> JsonWriter::takePieces()
{
    Q_ASSERT(m_depth == 0);
    write("\n", 1);
    cutPiece();
    return std::exchange(m_pieces, {});
}

namespace {

template <typename T> void writeList(JsonWriter &out, const std::vector<T> &values)
{
    out.beginArray();
    for (const T &value : values)
        Json::write(out, value);
    out.endArray();
}

// std::set iterates in ascending order, so a set is always written sorted.
void writeStrings(JsonWriter &out, const std::set<QString> &values)
{
    out.beginArray();
    for (const QString &value : values)
        out.value(value);
    out.endArray();
}

void writeUuids(JsonWriter &out, const std::vector<QUuid> &values)
{
    out.beginArray();
    for (const QUuid &value : values)
        out.value(value);
    out.endArray();
}

// std::map's order is QString's, code unit by code unit: the order QJsonObject keeps.
template <typename V> void writeMap(JsonWriter &out, const std::map<QString, V> &values)
{
    out.beginObject();
    for (const auto &[key, value] : values) {
        out.key(key);
        out.value(value);
    }
    out.endObject();
}

template <typename T> void writeIfSet(JsonWriter &out, QLatin1StringView key, const std::optional<T> &value)
{
    if (value) {
        out.key(key);
        out.value(*value);
    }
}

template <typename T> void writeRecordIfSet(JsonWriter &out, QLatin1StringView key, const std::optional<T> &value)
{
    if (value) {
        out.key(key);
        Json::write(out, *value);
    }
}

} // namespace

// Keys below are in sorted order, each optional one in its place and left out when unset.
namespace Json {

void write(JsonWriter &out, const Suggestion &v)
{
    namespace K = Keys::Suggestion;
    out.beginObject();
    writeIfSet(out, K::browser, v.browser);
    out.key(K::kind);
    out.value(Suggestion::kindName(v.kind));
    out.key(K::reason);
    out.value(v.reason);
    out.key(K::title);
    out.value(v.title);
    out.key(K::value);
    out.value(v.value);
    out.endObject();
}

void write(JsonWriter &out, const Checkpoint &v)
{
    namespace K = Keys::Checkpoint;
    out.beginObject();
    out.key(K::date);
    out.value(v.date);
    out.key(K::documents);
    writeMap(out, v.documents);
    out.key(K::focus);
    out.value(v.focus);
    out.key(K::folders);
    writeStrings(out, v.folders);
    writeIfSet(out, K::lastAction, v.lastAction);
    out.key(K::repositories);
    writeMap(out, v.repositories);
    out.key(K::tabs);
    writeStrings(out, v.tabs);
    out.endObject();
}

void write(JsonWriter &out, const ReturnMarker &v)
{
    namespace K = Keys::ReturnMarker;
    out.beginObject();
    out.key(K::note);
    out.value(v.note);
    out.key(K::pending);
    out.value(v.pending);
    writeIfSet(out, K::target, v.target);
    out.endObject();
}

void write(JsonWriter &out, const WindowOwner &v)
{
    namespace K = Keys::WindowOwner;
    out.beginObject();
    out.key(K::pid);
    out.value(double(v.pid));
    out.key(K::started);
    out.value(double(v.started));
    out.endObject();
}

void write(JsonWriter &out, const ManagedWindow &v)
{
    namespace K = Keys::ManagedWindow;
    out.beginObject();
    writeIfSet(out, K::folderPath, v.folderPath);
    out.key(K::host);
    out.value(WindowHosts::rawValue(v.host));
    out.key(K::identifier);
    out.value(v.identifier);
    out.key(K::launch);
    out.value(v.launch);
    writeRecordIfSet(out, K::owner, v.owner);
    out.key(K::parked);
    out.value(v.parked);
    out.key(K::resource);
    out.value(v.resource);
    out.endObject();
}

void write(JsonWriter &out, const Continuity &v)
{
    namespace K = Keys::Continuity;
    out.beginObject();
    out.key(K::active);
    out.value(v.active);
    writeRecordIfSet(out, K::checkpoint, v.checkpoint);
    out.key(K::dismissed);
    writeStrings(out, v.dismissed);
    writeIfSet(out, K::lastAction, v.lastAction);
    writeIfSet(out, K::lastWorkID, v.lastWorkID);
    out.key(K::learning);
    out.value(v.learning);
    writeRecordIfSet(out, K::returnMarker, v.returnMarker);
    out.key(K::sightings);
    writeMap(out, v.sightings);
    out.key(K::suggestions);
    writeList(out, v.suggestions);
    out.key(K::windows);
    writeList(out, v.windows);
    out.endObject();
}

void write(JsonWriter &out, const DocumentReference &v)
{
    namespace K = Keys::DocumentReference;
    out.beginObject();
    out.key(K::name);
    out.value(v.name);
    out.key(K::path);
    out.value(v.path);
    out.endObject();
}

void write(JsonWriter &out, const DocumentVisit &v)
{
    namespace K = Keys::DocumentVisit;
    out.beginObject();
    out.key(K::date);
    out.value(v.date);
    out.key(K::documents);
    writeList(out, v.documents);
    out.key(K::id);
    out.value(v.id);
    out.key(K::source);
    out.value(DocumentVisit::sourceName(v.source));
    out.endObject();
}

void write(JsonWriter &out, const DocumentSpot &v)
{
    namespace K = Keys::DocumentSpot;
    out.beginObject();
    out.key(K::note);
    out.value(v.note);
    out.key(K::position);
    out.beginObject();
    if (const auto *page = std::get_if<DocumentSpot::Page>(&v.position.value)) {
        out.key(K::page);
        out.beginObject();
        out.key(K::payload);
        out.value(double(page->number));
    } else {
        out.key(K::seconds);
        out.beginObject();
        out.key(K::payload);
        out.value(std::get<DocumentSpot::Seconds>(v.position.value).value);
    }
    out.endObject();
    out.endObject();
    out.endObject();
}

void write(JsonWriter &out, const FolderItem &v)
{
    namespace K = Keys::FolderItem;
    out.beginObject();
    out.key(K::id);
    out.value(v.id);
    out.key(K::name);
    out.value(v.name);
    out.key(K::path);
    out.value(v.path);
    out.key(K::symbol);
    out.value(v.symbol);
    out.endObject();
}

void write(JsonWriter &out, const LinkItem &v)
{
    namespace K = Keys::LinkItem;
    out.beginObject();
    writeIfSet(out, K::browser, v.browser);
    out.key(K::id);
    out.value(v.id);
    writeIfSet(out, K::openOnResume, v.openOnResume);
    out.key(K::symbol);
    out.value(v.symbol);
    out.key(K::title);
    out.value(v.title);
    out.key(K::url);
    out.value(v.url);
    out.endObject();
}

void write(JsonWriter &out, const CommandItem &v)
{
    namespace K = Keys::CommandItem;
    out.beginObject();
    out.key(K::command);
    out.value(v.command);
    out.key(K::id);
    out.value(v.id);
    writeIfSet(out, K::managedJob, v.managedJob);
    out.key(K::runOnRestore);
    out.value(v.runOnRestore);
    writeIfSet(out, K::suspendOnPause, v.suspendOnPause);
    out.key(K::title);
    out.value(v.title);
    writeIfSet(out, K::workingDirectory, v.workingDirectory);
    out.endObject();
}

void write(JsonWriter &out, const ClipboardClip &v)
{
    namespace K = Keys::ClipboardClip;
    out.beginObject();
    out.key(K::capturedAt);
    out.value(v.capturedAt);
    out.key(K::id);
    out.value(v.id);
    out.key(K::text);
    out.value(v.text);
    out.endObject();
}

void write(JsonWriter &out, const DocumentItem &v)
{
    namespace K = Keys::DocumentItem;
    out.beginObject();
    out.key(K::id);
    out.value(v.id);
    out.key(K::lastOpened);
    out.value(v.lastOpened);
    out.key(K::name);
    out.value(v.name);
    out.key(K::path);
    out.value(v.path);
    writeRecordIfSet(out, K::spot, v.spot);
    out.endObject();
}

void write(JsonWriter &out, const ProjectSnapshot &v)
{
    namespace K = Keys::ProjectSnapshot;
    out.beginObject();
    out.key(K::createdAt);
    out.value(v.createdAt);
    out.key(K::folderIDs);
    writeUuids(out, v.folderIDs);
    out.key(K::id);
    out.value(v.id);
    out.key(K::linkIDs);
    writeUuids(out, v.linkIDs);
    out.key(K::name);
    out.value(v.name);
    out.key(K::note);
    out.value(v.note);
    out.endObject();
}

void write(JsonWriter &out, const Project &v)
{
    namespace K = Keys::Project;
    out.beginObject();
    out.key(K::accent);
    out.value(AccentColors::rawValue(v.accent));
    out.key(K::clips);
    writeList(out, v.clips);
    out.key(K::commands);
    writeList(out, v.commands);
    writeRecordIfSet(out, K::continuity, v.continuity);
    if (v.documentHistory) {
        out.key(K::documentHistory);
        writeList(out, *v.documentHistory);
    }
    out.key(K::documents);
    writeList(out, v.documents);
    out.key(K::focusNote);
    out.value(v.focusNote);
    out.key(K::folders);
    writeList(out, v.folders);
    out.key(K::id);
    out.value(v.id);
    out.key(K::isFavorite);
    out.value(v.isFavorite);
    out.key(K::lastOpened);
    out.value(v.lastOpened);
    out.key(K::links);
    writeList(out, v.links);
    out.key(K::name);
    out.value(v.name);
    out.key(K::snapshots);
    writeList(out, v.snapshots);
    out.key(K::subtitle);
    out.value(v.subtitle);
    out.key(K::symbol);
    out.value(v.symbol);
    out.endObject();
}

void write(JsonWriter &out, const AppSettings &v)
{
    namespace K = Keys::AppSettings;
    out.beginObject();
    writeIfSet(out, K::clipboardCaptureOptIn, v.clipboardCaptureOptIn);
    out.key(K::confirmBeforeRunningCommands);
    out.value(v.confirmBeforeRunningCommands);
    writeIfSet(out, K::documentHistoryEnabled, v.documentHistoryEnabled);
    out.key(K::launchAtLogin);
    out.value(v.launchAtLogin);
    writeIfSet(out, K::observeDocumentWindows, v.observeDocumentWindows);
    out.key(K::restoreDocuments);
    out.value(v.restoreDocuments);
    out.key(K::restoreFolders);
    out.value(v.restoreFolders);
    out.key(K::restoreLinks);
    out.value(v.restoreLinks);
    out.key(K::showMenuBar);
    out.value(v.showMenuBar);
    out.endObject();
}

} // namespace Json
