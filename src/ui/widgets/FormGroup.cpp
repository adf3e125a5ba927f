/*
 * Builds a settings group as a vertical stack: an optional caption in the tone colour, then a
 * painted rounded card holding the rows in a column with no gaps. addRow wraps a title and a
 * trailing control in a padded row and passes it to addWidget. addWidget puts a divider inset by
 * 12 before each widget except the first, so hairlines only ever fall between rows.
 */
#include "ui/widgets/FormGroup.h"

#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Divider.h"
#include "ui/widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

namespace {

// The card behind the rows.
class RowsBackground final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = DesignSystem::isDark(palette());
        // Insetting by half a pixel keeps the 1 px stroke on pixel centres, so it is neither
        // blurred nor clipped at the widget's edge.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath path = DesignSystem::continuousRoundedRect(bounds, 8);
        painter.fillPath(path, dark ? QColor(255, 255, 255, 14) : QColor(255, 255, 255, 170));
        painter.setPen(QPen(dark ? QColor(255, 255, 255, 22) : QColor(0, 0, 0, 22), 1));
        painter.drawPath(path);
    }
};

} // namespace

FormGroup::FormGroup(const QString &caption, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    if (!caption.isEmpty()) {
        auto *label = new ToneLabel(caption);
        label->setFont(DesignSystem::font(TextStyle::subheadline, QFont::DemiBold));
        // The 12 px left margin lines the caption up with the row padding and the divider inset.
        label->setContentsMargins(12, 0, 0, 0);
        outer->addWidget(label);
    }
    m_card = new RowsBackground;
    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(0, 2, 0, 2);
    m_rows->setSpacing(0);
    outer->addWidget(m_card);
}

void FormGroup::addRow(const QString &title, QWidget *trailing)
{
    auto *row = new QWidget;
    // Each row is at least 36 px high, even when its contents are shorter.
    row->setMinimumHeight(36);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 12, 4);
    auto *label = new QLabel(title);
    label->setFont(DesignSystem::font(TextStyle::body));
    // The title takes a stretch factor of 1, which pushes the trailing widget to the right edge.
    layout->addWidget(label, 1);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    addWidget(row);
}

void FormGroup::addWidget(QWidget *widget)
{
    // The count includes dividers, but any nonzero count means a row already exists above this
    // one.
    if (m_rows->count() > 0)
        m_rows->addWidget(new Divider(nullptr, 12));
    m_rows->addWidget(widget);
}
