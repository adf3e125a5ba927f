/*
 * Paints the widget's whole area with the palette's window colour, then an indigo radial glow. The
 * glow is 10% opaque at radius 20 around the top corner on the reading side and fades to clear by
 * radius 760.
 */
#include "ui/widgets/AppBackground.h"

#include "ui/widgets/DesignSystem.h"

#include <QPainter>
#include <QRadialGradient>

AppBackground::AppBackground(QWidget *parent) : QWidget(parent)
{
    // WA_OpaquePaintEvent is valid because paintEvent fills every pixel first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AppBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // In right-to-left layouts the glow moves to the top-left corner.
    const QPointF corner = layoutDirection() == Qt::RightToLeft ? QPointF(0, 0) : QPointF(width(), 0);
    QRadialGradient glow(corner, glowEndRadius, corner, glowStartRadius);
    QColor tint = DesignSystem::indigo(palette());
    QColor clear = tint;
    tint.setAlphaF(0.10);
    clear.setAlphaF(0);
    glow.setColorAt(0, tint);
    glow.setColorAt(1, clear);
    painter.fillRect(rect(), glow);
}
