/*
 * Two shared building blocks. SymbolGlyph paints a named symbol through SymbolCatalog, in either a
 * fixed colour or a system colour looked up in the palette at paint time, and dims it when
 * disabled. PlainRowButton is a borderless row button that tints on hover and press and draws a
 * focus ring. It makes each widget child transparent to the mouse as that child is added, so
 * clicks land on the button.
 */
#include "ui/overview/OverviewBlocks.h"

#include "ui/widgets/SymbolCatalog.h"

#include <QChildEvent>
#include <QPainter>

SymbolGlyph::SymbolGlyph(const QString &symbol, int size, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolGlyph::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

QColor SymbolGlyph::color() const
{
    // A system colour wins over a fixed colour. With neither set, or with an invalid fixed colour,
    // the palette's WindowText colour is used.
    if (m_systemColor)
        return DesignSystem::systemColor(*m_systemColor, palette());
    return m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
}

// Setting a fixed colour drops any system colour. The early return applies only when no system
// colour is set and the colour is unchanged.
void SymbolGlyph::setColor(const QColor &color)
{
    if (!m_systemColor && color == m_color)
        return;
    m_systemColor.reset();
    m_color = color;
    update();
}

void SymbolGlyph::setSystemColor(DesignSystem::SystemColor color)
{
    if (m_systemColor == color)
        return;
    m_systemColor = color;
    update();
}

void SymbolGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = color();
    if (!isEnabled())
        tint.setAlphaF(tint.alphaF() * 0.45f);
    SymbolCatalog::paint(painter, QRectF(rect()), m_symbol, tint, m_size);
}

PlainRowButton::PlainRowButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

void PlainRowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // Pressed rows get a 9% tint of the text colour and hovered rows 5%. Disabled rows get no
    // tint.
    if (isEnabled() && (isDown() || underMouse())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignSystem::withAlpha(palette().color(QPalette::WindowText), isDown() ? 0.09 : 0.05));
        painter.drawPath(DesignSystem::continuousRoundedRect(bounds, 10));
    }
    DesignSystem::paintFocusRing(painter, this, bounds, 10, 0.5);
}

void PlainRowButton::childEvent(QChildEvent *event)
{
    QAbstractButton::childEvent(event);
    // Layouts give their widgets to this button as children. Each added widget child is therefore
    // made mouse-transparent, and presses reach the button instead of a label.
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget *>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
}
