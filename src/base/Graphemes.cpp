/*
 * Finds grapheme boundaries with QTextBoundaryFinder: the head cut walks them forward, adding each
 * grapheme's cost in the chosen measure until the next would pass the limit, and the tail cut
 * starts limit units from the end.
 */
#include "base/Graphemes.h"

#include <QTextBoundaryFinder>

QString cutAtGrapheme(const QString &text, qsizetype limit, TextMeasure measure)
{
    if (limit <= 0)
        return QString();
    // Never more graphemes or bytes than units: a text that fits in units fits in graphemes too.
    if (measure != TextMeasure::utf8Bytes && text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype used = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        qsizetype size = 1;
        if (measure == TextMeasure::utf16Units)
            size = next - kept;
        else if (measure == TextMeasure::utf8Bytes)
            size = QStringView(text).sliced(kept, next - kept).toUtf8().size();
        // For limit 3 in UTF-8 bytes, "aéb" keeps "aé" (1 + 2 bytes), since "b" would make 4.
        if (used + size > limit)
            break;
        used += size;
        kept = next;
    }
    return text.left(kept);
}

QString tailAtGrapheme(const QString &text, qsizetype limit)
{
    if (limit <= 0)
        return QString();
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(text.size() - limit);
    // Moving forward, never back, keeps the tail within limit units.
    if (!finder.isAtBoundary())
        finder.toNextBoundary();
    return text.mid(finder.position());
}
