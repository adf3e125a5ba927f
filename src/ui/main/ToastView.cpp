/*
 * Paints a non-interactive status capsule: a layered shadow, a translucent body with a light
 * border, a symbol and one line of text. setMessage stores the content and resizes the widget to
 * sizeHint, which adds the shadow margins around the capsule; capsuleRect takes the same margins
 * back off, so both must use the same constants. setOpacity only stores the value the painter
 * applies to everything, which lets an animation fade the whole toast through the opacity
 * property.
 */
#include "ui/main/ToastView.h"

#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SymbolCatalog.h"

#include <QPainter>

ToastView::ToastView(QWidget *parent) : QWidget(parent)
{
    // Mouse events pass through to whatever lies beneath the toast.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFont(DesignSystem::font(DesignSystem::TextStyle::callout, QFont::Medium));
    setAccessibleName(QStringLiteral("Status"));
}

void ToastView::setMessage(const QString &text, const QString &symbol)
{
    m_text = text;
    m_symbol = symbol;
    setAccessibleDescription(text);
    resize(sizeHint());
    update();
}

void ToastView::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

QSize ToastView::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int glyph = metrics.height();
    // For a 16-pixel line height and text 100 pixels wide: 2·18 + 16 + 8 + 100 = 160 capsule
    // width, plus 2·18 shadow room gives 196; height is 2·11 + 16 = 38, plus margins 10 and 34
    // gives 82.
    const int capsuleWidth = 2 * horizontalPadding + glyph + 8 + metrics.horizontalAdvance(m_text);
    const int capsuleHeight = 2 * verticalPadding + metrics.height();
    return {capsuleWidth + 2 * shadowRadius, capsuleHeight + topMargin + bottomMargin};
}

QRectF ToastView::capsuleRect() const
{
    return QRectF(rect()).adjusted(shadowRadius, topMargin, -shadowRadius, -bottomMargin);
}

void ToastView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRectF capsule = capsuleRect();
    const qreal radius = capsule.height() / 2;

    // The shadow: rings that fade outwards, lowered by the offset; together about 18 % black.
    painter.setPen(Qt::NoPen);
    constexpr int rings = 9;
    // Drawn from the widest ring inwards; the rings overlap, so the shadow is darkest under the
    // capsule and fades outwards.
    for (int i = rings; i >= 1; --i) {
        const qreal spread = shadowRadius * qreal(i) / rings;
        // Each ring gets qRound(0.18 · 255 / 9) = 5 alpha.
        painter.setBrush(QColor(0, 0, 0, qRound(0.18 * 255 / rings)));
        painter.drawRoundedRect(capsule.translated(0, shadowOffset).adjusted(-spread, -spread, spread, spread),
                                radius + spread, radius + spread);
    }

    const bool dark = DesignSystem::isDark(palette());
    QColor material = palette().color(QPalette::Window);
    // The body is the window color, slightly see-through, a little more so in dark mode.
    material.setAlphaF(dark ? 0.82f : 0.86f);
    painter.setBrush(material);
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, qRound(0.12 * 255)), 1));
    // The half-pixel inset puts the 1-pixel border on pixel centres so it stays sharp.
    painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const QFontMetrics metrics(font());
    const qreal glyph = metrics.height();
    const QRectF symbolRect(capsule.left() + horizontalPadding, capsule.top() + verticalPadding, glyph, glyph);
    const QColor textColor = palette().color(QPalette::WindowText);
    SymbolCatalog::paint(painter, symbolRect, m_symbol, textColor, glyph * 0.95);
    painter.setPen(textColor);
    painter.setFont(font());
    // The text starts 8 pixels after the symbol and takes the rest of the capsule up to its right
    // padding.
    const QRectF textRect(symbolRect.right() + 8, symbolRect.top(),
                          capsule.right() - horizontalPadding - symbolRect.right() - 8, glyph);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
