/*
 * Wraps items into rows at their natural size. sizeThatFits measures and placeSubviews positions
 * using the same walk, so a reported height matches what setGeometry later lays out; the two must
 * change together. heightForWidth caches its last answer, and every change to items or spacing
 * goes through invalidate to drop that cache. The layout owns its items and deletes them when it
 * is destroyed.
 */
#include "ui/widgets/FlowLayout.h"

#include <QWidget>

FlowLayout::FlowLayout(int spacing, QWidget *parent) : QLayout(parent), m_spacing(spacing)
{
    // The gaps are the layout's only spacing; a screen that wants an inset sets it itself.
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The items are owned here; takeAt is the only way to get one back without it being deleted.
    qDeleteAll(m_items);
}

void FlowLayout::setSpacing(int spacing)
{
    // Leaving early skips a needless relayout.
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Out-of-range indexes return nullptr, which is how QLayout's iteration over items finds the
    // end.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

void FlowLayout::invalidate()
{
    // -1 matches no real width, so the next heightForWidth recomputes.
    m_cachedWidth = -1;
    QLayout::invalidate();
}

QSize FlowLayout::sizeThatFits(std::optional<int> proposedWidth) const
{
    const int limit = proposedWidth.value_or(defaultWidth);
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        // Hidden widgets take no place, as if they were not there.
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // The x > 0 check keeps an item wider than the limit from leaving an empty row. Example:
        // limit 100, spacing 8, three items of width 40. The first goes at x 0, which makes x 48.
        // The second fits, since 48 + 40 = 88 ≤ 100, and x becomes 96. The third wraps, since 136
        // > 100.
        if (x + size.width() > limit && x > 0) {
            y += rowHeight + m_spacing;
            x = 0;
            rowHeight = 0;
        }
        rowHeight = qMax(rowHeight, size.height());
        x += size.width() + m_spacing;
    }
    // With no visible items the height is 0, but the width is still the whole limit.
    return QSize(limit, y + rowHeight);
}

void FlowLayout::placeSubviews(const QRect &bounds)
{
    const int left = bounds.x();
    const int right = bounds.x() + bounds.width();
    int x = left;
    int y = bounds.y();
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // The wrap rule is the same as in sizeThatFits, measured from the left edge of bounds.
        if (x + size.width() > right && x > left) {
            x = left;
            y += rowHeight + m_spacing;
            rowHeight = 0;
        }
        // Items are never stretched, so one wider than the line runs past the right edge.
        item->setGeometry(QRect(QPoint(x, y), size));
        rowHeight = qMax(rowHeight, size.height());
        x += size.width() + m_spacing;
    }
}

int FlowLayout::heightForWidth(int width) const
{
    if (width != m_cachedWidth) {
        const QMargins margins = contentsMargins();
        // The inner width is clamped at 0; at 0 every visible item wraps onto its own row.
        const int inner = qMax(0, width - margins.left() - margins.right());
        m_cachedHeight = sizeThatFits(inner).height() + margins.top() + margins.bottom();
        m_cachedWidth = width;
    }
    return m_cachedHeight;
}

QSize FlowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return sizeThatFits(std::nullopt).grownBy(margins);
}

QSize FlowLayout::minimumSize() const
{
    // Narrow enough for the widest item, so nothing overflows unless the window itself is narrower;
    // the height at a given width comes from heightForWidth.
    QSize widest(0, 0);
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            widest = widest.expandedTo(item->sizeHint());
    }
    const QMargins margins = contentsMargins();
    return widest.grownBy(margins);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    placeSubviews(rect.marginsRemoved(contentsMargins()));
}
