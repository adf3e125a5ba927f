/*
 * Wraps a label-like Base and paints its text itself, cut with an ellipsis at the right edge; Base
 * must provide text() and alignment().
 */
#pragma once
// A one-line label that ends in "…" instead of widening its column.
#include <QPainter>
#include <QWidget>

template <class Base> class Eliding : public Base {
public:
    using Base::Base;
    // A zero minimum width lets layouts squeeze the label to nothing; paintEvent elides to
    // whatever width remains.
    QSize minimumSizeHint() const override { return {0, Base::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(this->font());
        painter.setPen(this->palette().color(QPalette::WindowText));
        const QRect area = this->contentsRect();
        // Only the horizontal part of the alignment is kept, and the text is always centred
        // vertically.
        painter.drawText(area, int(this->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                         this->fontMetrics().elidedText(this->text(), Qt::ElideRight, area.width()));
    }
};
