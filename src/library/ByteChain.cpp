/*
 * Joins a chain into one array only when needed, and compares two chains by content however their
 * pieces are cut.
 */
#include "library/ByteChain.h"

#include <algorithm>
#include <cstring>

QByteArray ByteChain::joined() const
{
    // A single piece is returned as it is, sharing its storage instead of being copied.
    if (m_pieces.size() == 1)
        return m_pieces.front();
    QByteArray whole;
    whole.reserve(m_size);
    for (const QByteArray &piece : m_pieces)
        whole.append(piece);
    return whole;
}

bool operator==(const ByteChain &a, const ByteChain &b)
{
    // With equal sizes, and with no empty piece ever appended, both walks end together.
    if (a.m_size != b.m_size)
        return false;
    size_t i = 0, j = 0;
    qsizetype offsetA = 0, offsetB = 0;
    // Compares the overlap of the current pieces: "ab"+"cd" against "a"+"bcd" compares "a", then
    // "b", then "cd".
    while (i < a.m_pieces.size() && j < b.m_pieces.size()) {
        const QByteArray &pieceA = a.m_pieces[i];
        const QByteArray &pieceB = b.m_pieces[j];
        const qsizetype count = std::min(pieceA.size() - offsetA, pieceB.size() - offsetB);
        const char *dataA = pieceA.constData() + offsetA;
        const char *dataB = pieceB.constData() + offsetB;
        // Pieces shared between the two chains are the same memory.
        if (dataA != dataB && std::memcmp(dataA, dataB, size_t(count)) != 0)
            return false;
        offsetA += count;
        offsetB += count;
        if (offsetA == pieceA.size()) {
            ++i;
            offsetA = 0;
        }
        if (offsetB == pieceB.size()) {
            ++j;
            offsetB = 0;
        }
    }
    return true;
}
