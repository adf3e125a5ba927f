/*
 * Provides the shared type scale, dark- or light-dependent colours, a smoothed rounded-rect path,
 * a focus ring and two button factories. Fonts scale from the application font's pixel size, so
 * each style keeps its ratio to a 13-point body. Colours pick a dark or light variant from the
 * window colour's lightness.
 */
#include "ui/widgets/DesignSystem.h"

#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/TextButton.h"

#include <QApplication>
#include <QPainter>
#include <QToolButton>

namespace {

// The desktop's body font stands for a 13-point body text; every style keeps its proportion to it.
constexpr qreal kBodyPoints = 13;

// Gives the nominal point size of each style; a value outside the enum falls back to the body
// size.
qreal stylePoints(DesignSystem::TextStyle style)
{
    using S = DesignSystem::TextStyle;
    switch (style) {
    case S::largeTitle:
        return 26;
    case S::title:
        return 22;
    case S::title2:
        return 17;
    case S::title3:
        return 15;
    case S::headline:
        return 13;
    case S::body:
        return 13;
    case S::callout:
        return 12;
    case S::subheadline:
        return 11;
    case S::footnote:
        return 10;
    case S::caption:
        return 10;
    }
    return kBodyPoints;
}

} // namespace

namespace DesignSystem {

QFont font(TextStyle style, std::optional<QFont::Weight> weight)
{
    QFont font = QApplication::font();
    // QFontInfo reports the resolved pixel size; if it is not positive, 13 is used. With a 16 px
    // body, footnote becomes round(10·16/13) = 12 px.
    const qreal bodyPixels = QFontInfo(font).pixelSize() > 0 ? QFontInfo(font).pixelSize() : kBodyPoints;
    // qMax keeps a font at least 1 px for a tiny base size.
    font.setPixelSize(qMax(1, qRound(stylePoints(style) * bodyPixels / kBodyPoints)));
    if (weight)
        font.setWeight(*weight);
    else if (style == TextStyle::headline)
        font.setWeight(QFont::Bold);
    return font;
}

bool isDark(const QPalette &palette)
{
    // A window colour with lightness below 128 of 255 counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor secondaryColor(const QPalette &palette)
{
    // The alphas round to whole values, e.g. 0.55·255 = 140.25 becomes 140.
    return isDark(palette) ? QColor(255, 255, 255, qRound(0.55 * 255)) : QColor(0, 0, 0, qRound(0.5 * 255));
}

QColor tertiaryColor(const QPalette &palette)
{
    return isDark(palette) ? QColor(255, 255, 255, qRound(0.25 * 255)) : QColor(0, 0, 0, qRound(0.26 * 255));
}

QColor indigo(const QPalette &palette)
{
    return isDark(palette) ? QColor(94, 92, 230) : QColor(88, 86, 214);
}

QColor systemColor(SystemColor color, const QPalette &palette)
{
    const bool dark = isDark(palette);
    switch (color) {
    case SystemColor::blue:
        return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case SystemColor::cyan:
        return dark ? QColor(100, 210, 255) : QColor(50, 173, 230);
    case SystemColor::green:
        return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
    case SystemColor::orange:
        return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case SystemColor::yellow:
        return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
    case SystemColor::red:
        return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    }
    // Reached only for a value outside the enum.
    return palette.color(QPalette::Highlight);
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QLinearGradient gradient(const QColor &color, const QRectF &rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    // The top is 18% lighter, shading down to the colour itself at the bottom.
    gradient.setColorAt(0, color.lighter(118));
    gradient.setColorAt(1, color);
    return gradient;
}

QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    // Each corner is one cubic that starts 1.28 radii from the corner, tangent to both edges, so the
    // curvature grows gradually instead of jumping at the arc's ends.
    const qreal extent = qMin(radius * 1.28, qMin(rect.width(), rect.height()) / 2);
    // Control points sit 0.23 of the extent from the corner; here 8.96·0.23 ≈ 2.06.
    const qreal handle = extent * 0.23;
    const qreal l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + extent, t);
    path.lineTo(r - extent, t);
    path.cubicTo(r - handle, t, r, t + handle, r, t + extent);
    path.lineTo(r, b - extent);
    path.cubicTo(r, b - handle, r - handle, b, r - extent, b);
    path.lineTo(l + extent, b);
    path.cubicTo(l + handle, b, l, b - handle, l, b - extent);
    path.lineTo(l, t + extent);
    path.cubicTo(l, t + handle, l + handle, t, l + extent, t);
    path.closeSubpath();
    return path;
}

void paintFocusRing(QPainter &painter, const QWidget *widget, const QRectF &bounds, qreal radius, qreal alpha)
{
    // The ring is drawn only when the widget has focus and its window has seen keyboard focus
    // movement.
    if (!widget->hasFocus() || !widget->window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    QColor ring = widget->palette().color(QPalette::Highlight);
    ring.setAlphaF(float(alpha));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring, 2));
    // The 1 px inset keeps the 2 px pen inside the given bounds.
    painter.drawPath(continuousRoundedRect(bounds.adjusted(1, 1, -1, -1), radius));
}

QPushButton *prominentButton(const QString &title, QWidget *parent)
{
    return new TextButton(title, TextButton::Kind::prominent, parent);
}

QToolButton *iconButton(const QString &symbol, const QString &help, const QPalette &palette, int size)
{
    auto *button = new QToolButton;
    button->setIcon(SymbolCatalog::icon(symbol, secondaryColor(palette), size));
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // TabFocus means a click does not move focus to the button; only Tab does.
    button->setFocusPolicy(Qt::TabFocus);
    // An empty help string leaves the button without a tooltip or accessible name.
    if (!help.isEmpty()) {
        button->setToolTip(help);
        button->setAccessibleName(help);
    }
    return button;
}

} // namespace DesignSystem

QColor DesignSystem::accentColor(AccentColor accent)
{
    const AccentColors::Rgb rgb = AccentColors::color(accent);
    // The accent's red, green and blue are taken as 0–1 fractions.
    return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue));
}
