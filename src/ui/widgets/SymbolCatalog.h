#pragma once
// Draws the symbol names stored in records and toasts ("folder.fill", "safari.fill", …) with glyphs of
// the Material Design Icons font. Unknown names draw one neutral fallback glyph, never nothing.
// Main (GUI) thread only: the font is registered with the application on first use.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

namespace SymbolCatalog {
// The symbol a new starter shelf uses for its bird; stored as-is in the library.
inline QString birdSymbol()
{
    return QStringLiteral("bird");
}

// Empty when the icon font is not installed (glyphs then draw as the font's missing-glyph box).
QString fontFamily();
QFont font(qreal pixelSize);
QChar glyph(const QString &name);
QChar fallbackGlyph();
bool contains(const QString &name);
// Every symbol name the application itself uses, in no particular order.
QStringList knownNames();

// The glyph centred in `rect`, at the given pixel size, in `color`.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color, qreal pixelSize);
QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0);
// Drawn at whatever size and scale the icon is asked for, so it stays sharp on HiDPI screens.
QIcon icon(const QString &name, const QColor &color, int size);
} // namespace SymbolCatalog
