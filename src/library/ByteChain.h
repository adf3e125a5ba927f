#pragma once
// Bytes kept as pieces that share their storage with where they came from: a library's
// encoding made of each project's kept bytes is written, compared and remembered without ever
// being copied into one buffer (for a large library, touching that fresh memory costs more
// than the rest of a save).
#include <QByteArray>

#include <vector>

class ByteChain {
public:
    ByteChain() = default;
    explicit ByteChain(QByteArray whole) { append(std::move(whole)); }
    explicit ByteChain(std::vector<QByteArray> pieces)
    {
        for (QByteArray &piece : pieces)
            append(std::move(piece));
    }

    void append(QByteArray piece)
    {
        if (piece.isEmpty())
            return;
        m_size += piece.size();
        m_pieces.push_back(std::move(piece));
    }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const std::vector<QByteArray> &pieces() const { return m_pieces; }
    QByteArray joined() const;

    // By content, wherever the pieces are cut.
    friend bool operator==(const ByteChain &a, const ByteChain &b);

private:
    std::vector<QByteArray> m_pieces;
    qsizetype m_size = 0;
};
