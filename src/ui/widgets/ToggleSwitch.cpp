/*
 * Draws a checkable pill-shaped switch whose knob sits left when off and right when checked. It
 * uses the palette's highlight when on and a faint translucent fill when off, chosen by whether
 * the palette is dark. A focus ring is added only for keyboard focus.
 */
#include "ui/widgets/ToggleSwitch.h"

#include "ui/widgets/DesignSystem.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return {38, 22};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track is inset by 1 px so the focus ring drawn around the outer edge has room.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? palette().color(QPalette::Highlight)
                              : (DesignSystem::isDark(palette()) ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 36));
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    // The knob is 4 px smaller than the track with a 2 px margin. At 38×22 the track is 36×20 from
    // x=1, the knob 16 px, at x=3 off and x=19 on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    const QRectF knobRect(x, track.top() + 2, knob, knob);
    painter.setBrush(QColor(0, 0, 0, 30));
    // A faint copy 0.7 px lower acts as the knob's shadow.
    painter.drawEllipse(knobRect.translated(0, 0.7));
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(245, 245, 245));
    painter.drawEllipse(knobRect);

    // Checking the window's keyboard-focus flag keeps a mouse click from showing the ring.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(DesignSystem::withAlpha(palette().color(QPalette::Highlight), 0.5), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}
