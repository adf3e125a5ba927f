/*
 * Draws a one-pixel line from the inset to the right edge, in faint white on a dark palette and
 * faint black on a light one.
 */
#include "ui/widgets/Divider.h"

#include "ui/widgets/DesignSystem.h"

#include <QPainter>

Divider::Divider(QWidget *parent, int inset) : QWidget(parent), m_inset(inset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(m_inset, 0, width() - m_inset, 1),
                     DesignSystem::isDark(palette()) ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 24));
}
