#pragma once
// Writes records straight to indented JSON bytes. The output is byte for byte what
// QJsonDocument::toJson(QJsonDocument::Indented) gives for the same records as QJsonObjects,
// so files Qt wrote compare equal to files written here, but no QJsonObject tree is built:
// for a large library that tree costs more than the writing itself.
#include "model/ProjectRecords.h"

#include <QByteArray>
#include <QString>

#include <vector>

class JsonWriter {
public:
    JsonWriter();
    // A writer for one value nested `depth` levels deep in a document, indented as it would be
    // there; takeFragment() gives its bytes for rawElement() of the enclosing document.
    static JsonWriter fragment(int depth);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // Keys of one object must come in the order QJsonObject sorts them (UTF-16 code units).
    void key(QLatin1StringView asciiKey);
    void key(const QString &key);

    void value(const QString &text);
    void value(bool flag);
    void value(double number);
    void value(const QUuid &id);
    // A value written earlier by a fragment writer at this writer's current depth. A large one
    // is kept as a piece of its own (shared, not copied) for takePieces().
    void rawElement(const QByteArray &bytes);

    // Qt writes a NaN or an infinity as null; so does this writer, and it remembers that it did.
    bool wroteNonFiniteNumber() const { return m_nonFinite; }

    // The document, ending with the line break Qt puts after the top level.
    QByteArray take();
    // A fragment writer's value, without the final line break.
    QByteArray takeFragment();
    // The document as take() gives it, in pieces: the large raw elements as they were given
    // and what was written around them.
    std::vector<QByteArray> takePieces();

private:
    char *reserve(qsizetype count);
    void write(const char *data, qsizetype count);
    void writeIndent(int level);
    void beforeElement();
    void beginContainer(char bracket);
    void endContainer(char bracket);
    void writeString(const QChar *text, qsizetype length);
    void checkKeyOrder(const QString &key);

    void cutPiece();

    QByteArray m_buffer;
    qsizetype m_size = 0;
    std::vector<QByteArray> m_pieces; // finished pieces before m_buffer
    int m_depth = 0;
    int m_baseDepth = 0;     // a fragment's depth in its document
    bool m_empty[16] = {};   // per open container: nothing written in it yet
    bool m_afterKey = false; // the next value follows "key": on the same line
    bool m_nonFinite = false;
#ifndef QT_NO_DEBUG
    QString m_lastKey[16]; // catches a record written with its keys out of order
#endif
};

// Each record that has a table in RecordSchema.h, as one JSON object with its keys sorted and
// unset optionals left out; the counterpart of Json::decode.
namespace Json {
template <typename Record> void write(JsonWriter &out, const Record &value);
} // namespace Json
