/*
 * Sizes a button from font metrics plus fixed padding. It paints a rounded, translucent white fill
 * with a hairline border, and its opacity depends on light or dark mode, press and hover. An
 * optional symbol and text are drawn in the button's ink colour, greyed when disabled.
 */
#include "ui/widgets/BorderedButton.h"

#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SymbolCatalog.h"

#include <QPainter>

BorderedButton::BorderedButton(const QString &text, const QString &symbol, QWidget *parent)
    : QPushButton(text, parent), m_symbol(symbol)
{
    setCursor(Qt::PointingHandCursor);
    // WA_Hover makes entering and leaving repaint, so the underMouse() check in paintEvent takes
    // effect.
    setAttribute(Qt::WA_Hover);
    setFont(DesignSystem::font(DesignSystem::TextStyle::callout, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (text.isEmpty())
        setAccessibleName(symbol);
}

QSize BorderedButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The height is 7 px of padding above and below the font height. With a 16 px font: height 30,
    // symbol-only 36×30; with a symbol and an 80 px text, 2·12 + 22 + 80 = 126 wide.
    const int height = metrics.height() + 2 * 7;
    if (text().isEmpty())
        return {height + 6, height};
    const int glyph = m_symbol.isEmpty() ? 0 : metrics.height() + 6;
    return {2 * 12 + glyph + metrics.horizontalAdvance(text()), height};
}

void BorderedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts the 1-pixel border on pixel centres, so it draws crisp.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool dark = DesignSystem::isDark(palette());
    qreal fillAlpha = dark ? 0.08 : 0.75;
    // Pressed beats hovered, and hover counts only while the button is enabled.
    if (isDown())
        fillAlpha = dark ? 0.16 : 0.45;
    else if (underMouse() && isEnabled())
        fillAlpha = dark ? 0.12 : 0.95;
    QColor fill(255, 255, 255);
    fill.setAlphaF(float(fillAlpha));
    QColor border = DesignSystem::secondaryColor(palette());
    border.setAlphaF(0.22f);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(DesignSystem::continuousRoundedRect(bounds, 7));

    const QColor ink = isEnabled() ? palette().color(QPalette::ButtonText) : DesignSystem::tertiaryColor(palette());
    const QFontMetrics metrics(font());
    const int glyph = metrics.height();
    if (text().isEmpty()) {
        SymbolCatalog::paint(painter, QRectF(rect()), m_symbol, ink, glyph * 1.25);
    } else {
        const int glyphSpace = m_symbol.isEmpty() ? 0 : glyph + 6;
        // The symbol, its 6 px gap and the text are centred together as one block.
        const qreal left = (width() - glyphSpace - metrics.horizontalAdvance(text())) / 2.0;
        if (!m_symbol.isEmpty())
            SymbolCatalog::paint(painter, QRectF(left, (height() - glyph) / 2.0, glyph, glyph), m_symbol, ink,
                                 glyph * 0.9);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(left + glyphSpace, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    // The ring appears only when the button has focus that arrived by keyboard.
    DesignSystem::paintFocusRing(painter, this, bounds, 6);
}
