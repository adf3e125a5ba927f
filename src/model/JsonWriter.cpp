/*
 * Builds indented JSON straight into a growing byte buffer. It tracks nesting with m_depth and a
 * per-level m_empty flag, so beforeElement can place commas, line breaks and four-space indents. A
 * value either follows its key on the same line (m_afterKey) or starts a new indented line inside
 * its container. Pre-rendered fragments are spliced in with rawElement; a large one makes the
 * writer cut the buffer into m_pieces instead of copying the fragment, and take or takePieces then
 * assembles the document. The Json::write templates below walk the RecordSchema tables, writing
 * each record with its keys in sorted order and unset optionals left out.
 */
#include "model/JsonWriter.h"

#include "model/RecordSchema.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Qt keeps an integral double whose magnitude fits a double's mantissa as an integer and
// prints it in full; any other finite number goes through the shortest 'g' form.
constexpr double largestExactInteger = 9007199254740992.0; // 2^53

// Gives a lower-case hex digit, e.g. 10 gives 'a'. The digit must be below 16.
char hexDigit(unsigned digit)
{
    return char(digit < 10 ? '0' + digit : 'a' + digit - 10);
}

} // namespace

JsonWriter::JsonWriter()
{
    // Starts with 4096 bytes of room. m_size, not m_buffer.size(), marks how much has been
    // written.
    m_buffer.resize(4096);
}

JsonWriter JsonWriter::fragment(int depth)
{
    // The depth must fit the 16 per-level flags in m_empty.
    Q_ASSERT(depth >= 0 && depth < 16);
    JsonWriter writer;
    // m_baseDepth lets takeFragment check that the fragment closed every container it opened.
    writer.m_baseDepth = depth;
    writer.m_depth = depth;
    // Its one value follows whatever the enclosing document writes before it.
    writer.m_afterKey = true;
    return writer;
}

char *JsonWriter::reserve(qsizetype count)
{
    // The buffer at least doubles when it grows, so a run of small writes costs amortised constant
    // time. reserve returns where the next count bytes go but does not advance m_size.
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
    // Four spaces per level, e.g. level 3 gives 12 spaces.
    const qsizetype count = qsizetype(level) * 4;
    std::memset(reserve(count), ' ', size_t(count));
    m_size += count;
}

// Every value is either an object member (its key already written) or an array element.
void JsonWriter::beforeElement()
{
    // A value after a key stays on the key's line, so it needs no comma and no indent.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // At the top level there is no container, so there is nothing to separate from.
    if (m_depth == 0)
        return;
    // The first element of a container gets no comma; each later one first closes the previous
    // line with ",\n".
    if (!m_empty[m_depth - 1])
        write(",\n", 2);
    m_empty[m_depth - 1] = false;
    writeIndent(m_depth);
}

void JsonWriter::beginContainer(char bracket)
{
    beforeElement();
    // Nesting deeper than 16 levels would overrun m_empty and m_lastKey.
    Q_ASSERT(m_depth < int(std::size(m_empty)));
    // A container opens with its bracket and a line break. If it stays empty, endContainer adds
    // only the indent and the closing bracket, so an empty array one level down comes out as "[\n
    // ]".
    const char opening[2] = {bracket, '\n'};
    write(opening, 2);
    m_empty[m_depth] = true;
#ifndef QT_NO_DEBUG
    // Each new container starts its own key-order check, so keys from an earlier sibling don't
    // carry over.
    m_lastKey[m_depth].clear();
#endif
    ++m_depth;
}

void JsonWriter::endContainer(char bracket)
{
    // Closing right after a key would leave that key without a value.
    Q_ASSERT(m_depth > 0 && !m_afterKey);
    --m_depth;
    // A non-empty container ends its last element's line before the closing bracket.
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
    // Within one object, each key must compare greater than the key before it under QString
    // ordering. m_empty lets the first key pass.
    Q_ASSERT_X(m_empty[m_depth - 1] || m_lastKey[m_depth - 1] < key, "JsonWriter::key", "keys out of order");
    m_lastKey[m_depth - 1] = key;
#endif
}

// A record's own keys are plain ASCII names that need no escaping.
void JsonWriter::key(QLatin1StringView asciiKey)
{
#ifndef QT_NO_DEBUG
    // Only debug builds check the order, and release builds skip building the QString.
    checkKeyOrder(QString(asciiKey));
#endif
    beforeElement();
    const qsizetype length = asciiKey.size();
    // The four extra bytes are the two quotes, the colon and the space.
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
    // Map keys can hold any text, so they go through writeString to be escaped.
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
        // The flag lets a caller find out through wroteNonFiniteNumber that null was written in
        // place of a number.
        m_nonFinite = true;
        write("null", 4);
        return;
    }
    // Integral values up to 2^53 in magnitude are printed as plain integers: 3.0 gives 3 and -0.0
    // gives 0. Values such as 1e20 and 0.5 take the shortest 'g' form.
    if (std::trunc(number) == number && std::fabs(number) <= largestExactInteger) {
        char digits[24];
        // 24 bytes hold any qint64 in decimal, sign included.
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
    // beforeElement has to run before reserve, because it may write separators itself and move the
    // end of the buffer.
    beforeElement();
    char *out = reserve(text.size() + 2);
    out[0] = '"';
    std::memcpy(out + 1, text.constData(), size_t(text.size()));
    out[text.size() + 1] = '"';
    m_size += text.size() + 2;
}

void JsonWriter::cutPiece()
{
    // Copies the written bytes out as one piece, then reuses the buffer from its start.
    if (m_size > 0)
        m_pieces.emplace_back(m_buffer.constData(), m_size);
    m_size = 0;
}

void JsonWriter::rawElement(const QByteArray &bytes)
{
    // Below this, copying is cheaper than another piece.
    constexpr qsizetype sharedFrom = 4096;
    // Separators and indentation go into the buffer before the raw bytes, and so before any cut.
    beforeElement();
    if (bytes.size() < sharedFrom) {
        write(bytes.constData(), bytes.size());
        return;
    }
    // The text written so far becomes one piece and the large bytes follow as their own piece,
    // which keeps the document in order.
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
    // QChar and char16_t share one 16-bit layout, so the text is walked as raw UTF-16 code units.
    const char16_t *in = reinterpret_cast<const char16_t *>(text);
    const char16_t *const end = in + length;
    while (in != end) {
        const char16_t u = *in++;
        // Printable ASCII, apart from the quote and the backslash, is copied through unchanged.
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
    // m_size advances once, by what was actually written, which is usually less than was reserved.
    m_size += out - start;
}

QByteArray JsonWriter::takeFragment()
{
    // A fragment must end at the depth it started from, with no key left waiting for a value.
    Q_ASSERT(m_depth == m_baseDepth && !m_afterKey);
    m_buffer.truncate(m_size);
    m_size = 0;
    return std::move(m_buffer);
}

QByteArray JsonWriter::take()
{
    Q_ASSERT(m_depth == 0);
    // Once any piece has been cut, the document is spread over m_pieces and the buffer, so
    // takePieces adds the final line break and the two are joined here.
    if (!m_pieces.empty()) {
        QByteArray whole;
        for (const QByteArray &piece : takePieces())
            whole.append(piece);
        return whole;
    }
    // The trailing line break after the top-level value.
    write("\n", 1);
    m_buffer.truncate(m_size);
    m_size = 0;
    return std::move(m_buffer);
}

std::vector<QByteArray> JsonWriter::takePieces()
{
    Q_ASSERT(m_depth == 0);
    write("\n", 1);
    // The buffered tail, with that line break, becomes the last piece. m_pieces is left empty
    // afterwards.
    cutPiece();
    return std::exchange(m_pieces, {});
}

namespace {

// Declared ahead so that writeValue can recurse into nested records.
template <typename R>
requires Schema::Record<R>
void writeRecord(JsonWriter &out, const R &record);
template <typename R>
requires Schema::Tagged<R>
void writeRecord(JsonWriter &out, const R &record);

// The branch is chosen at compile time from V, and each branch matches a branch of read in
// JsonCoding.cpp.
template <typename V> void writeValue(JsonWriter &out, const V &value, Schema::Plain)
{
    if constexpr (std::is_same_v<V, QString> || std::is_same_v<V, bool> || std::is_same_v<V, double> ||
                  std::is_same_v<V, QUuid>) {
        out.value(value);
    } else if constexpr (Schema::Named<V>) {
        // Named enums are written by their name from Schema::Names.
        out.value(Schema::Names<V>::name(value));
    } else if constexpr (Schema::Record<V> || Schema::Tagged<V>) {
        writeRecord(out, value);
    } else if constexpr (Schema::VectorOf<V>::value || std::is_same_v<V, std::set<QString>>) {
        // std::set iterates in ascending order, so a set is always written sorted.
        out.beginArray();
        for (const auto &element : value)
            writeValue(out, element, Schema::Plain{});
        out.endArray();
    } else {
        static_assert(Schema::MapOf<V>::value, "no coding for this member type");
        // std::map's order is QString's, code unit by code unit: the order QJsonObject keeps.
        out.beginObject();
        for (const auto &[key, mapped] : value) {
            out.key(key);
            writeValue(out, mapped, Schema::Plain{});
        }
        out.endObject();
    }
}

// Whole numbers and pages are written as the double Qt would have held them in.
template <typename V> void writeValue(JsonWriter &out, const V &value, Schema::WholeNumber)
{
    // Converting to double sends the value through the integer branch of value(double) when it
    // lies within 2^53, so 42 is written as 42.
    out.value(double(value));
}

template <typename V> void writeValue(JsonWriter &out, const V &value, Schema::PageNumber)
{
    out.value(double(value));
}

// Keys in sorted order, each optional one left out when unset.
template <typename R>
requires Schema::Record<R>
void writeRecord(JsonWriter &out, const R &record)
{
    out.beginObject();
    // forEachFieldAsWritten visits the fields in the sorted key order that key() checks in debug
    // builds.
    Schema::forEachFieldAsWritten<R>([&](auto index) {
        constexpr const auto &field = Schema::field<R, index>;
        using Field = std::remove_cvref_t<decltype(field)>;
        const auto &member = record.*Field::member;
        if constexpr (Field::isOptional) {
            // An unset optional writes neither key nor value, and decode reads an absent key back
            // as unset.
            if (!member)
                return;
            out.key(field.latin1Key());
            writeValue(out, *member, field.codec);
        } else {
            out.key(field.latin1Key());
            writeValue(out, member, field.codec);
        }
    });
    out.endObject();
}

template <typename R>
requires Schema::Tagged<R>
void writeRecord(JsonWriter &out, const R &record)
{
    using Table = Schema::Table<R>;
    const auto &variant = record.*Table::variant;
    out.beginObject();
    // cases is indexed by the variant's index, so only the active alternative's key is written; an
    // active index of 1 writes cases[1].
    const std::string_view key = Table::cases[variant.index()];
    out.key(QLatin1StringView(key.data(), qsizetype(key.size())));
    // std::visit writes the active alternative as a nested object under that key.
    std::visit([&out](const auto &alternative) { writeRecord(out, alternative); }, variant);
    out.endObject();
}

} // namespace

namespace Json {

template <typename T> void write(JsonWriter &out, const T &value)
{
    writeRecord(out, value);
}

// These explicit instantiations are the only record types that other files can write.
template void write(JsonWriter &, const Suggestion &);
template void write(JsonWriter &, const Checkpoint &);
template void write(JsonWriter &, const ReturnMarker &);
template void write(JsonWriter &, const WindowOwner &);
template void write(JsonWriter &, const ManagedWindow &);
template void write(JsonWriter &, const Continuity &);
template void write(JsonWriter &, const DocumentReference &);
template void write(JsonWriter &, const DocumentVisit &);
template void write(JsonWriter &, const DocumentSpot &);
template void write(JsonWriter &, const FolderItem &);
template void write(JsonWriter &, const LinkItem &);
template void write(JsonWriter &, const CommandItem &);
template void write(JsonWriter &, const ClipboardClip &);
template void write(JsonWriter &, const DocumentItem &);
template void write(JsonWriter &, const ProjectSnapshot &);
template void write(JsonWriter &, const Project &);
template void write(JsonWriter &, const AppSettings &);

} // namespace Json
