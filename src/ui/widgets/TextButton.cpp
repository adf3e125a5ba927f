/*
 * Paints the button itself in one of two kinds. Prominent fills a rounded rect with the palette's
 * highlight and writes highlighted text in demi-bold. Plain writes highlight-coloured text only.
 * Colours are read from the palette at each paint, and the size hint is the text's extent plus
 * padding for each kind.
 */
#include "ui/widgets/TextButton.h"

#include "ui/widgets/DesignSystem.h"

#include <QPainter>

TextButton::TextButton(const QString &title, Kind kind, QWidget *parent) : QPushButton(title, parent), m_kind(kind)
{
    setCursor(Qt::PointingHandCursor);
    setFont(DesignSystem::font(DesignSystem::TextStyle::body,
                               kind == Kind::prominent ? std::optional(QFont::DemiBold) : std::nullopt));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without hover tracking, entering or leaving the button would not repaint it, and
    // underMouse() would never show the lighter fill.
    setAttribute(Qt::WA_Hover);
}

QSize TextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    // Prominent pads 14 px left and right and 6 px top and bottom, plain 4 and 3; a 60 px wide, 16
    // px high text gives 88×28 or 68×22.
    if (m_kind == Kind::prominent)
        return {textWidth + 2 * 14, metrics.height() + 2 * 6};
    return {textWidth + 2 * 4, metrics.height() + 2 * 3};
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    const bool hovered = underMouse();
    if (m_kind == Kind::prominent) {
        // Pressed wins over hovered, so a click keeps the darker fill even while the pointer is on
        // the button.
        QColor fill = pressed ? accent.darker(115) : hovered ? accent.lighter(108) : accent;
        if (!enabled)
            fill.setAlphaF(0.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPath(DesignSystem::continuousRoundedRect(QRectF(rect()), 7));
        QColor textColor = palette().color(QPalette::HighlightedText);
        if (!enabled)
            textColor.setAlphaF(0.7);
        painter.setPen(textColor);
    } else {
        QColor textColor = pressed ? accent.darker(130) : accent;
        if (!enabled)
            textColor = DesignSystem::tertiaryColor(palette());
        painter.setPen(textColor);
    }
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    // The ring is drawn last so it lies over the fill and the text.
    DesignSystem::paintFocusRing(painter, this, QRectF(rect()), 6, 0.5);
}
