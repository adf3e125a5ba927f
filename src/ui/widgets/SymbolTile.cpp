/*
 * Paints a fixed-size square tile, a rounded gradient background with the named symbol in white,
 * and scales both from the single size value. Each setter returns early when the value is
 * unchanged, so repaints happen only on real changes. Only a size change also re-pins the geometry
 * and tells layouts about it.
 */
#include "ui/widgets/SymbolTile.h"

#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SymbolCatalog.h"

#include <QPainter>

SymbolTile::SymbolTile(const QString &symbol, const QColor &color, int size, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_color(color), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(m_size, m_size);
}

void SymbolTile::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolTile::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void SymbolTile::setTileSize(int size)
{
    if (size == m_size)
        return;
    m_size = size;
    // The pinned size alone does not notify layouts; updateGeometry makes them ask sizeHint again
    // for the new square.
    setFixedSize(m_size, m_size);
    updateGeometry();
    update();
}

void SymbolTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, m_size, m_size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignSystem::gradient(m_color, tile));
    // The corner radius is 30% of the side and the glyph at the next line is 40%; for a 48 px tile
    // that is a 14.4 px radius and a 19.2 px glyph.
    painter.drawPath(DesignSystem::continuousRoundedRect(tile, 0.3 * m_size));
    SymbolCatalog::paint(painter, tile, m_symbol, Qt::white, 0.4 * m_size);
}
