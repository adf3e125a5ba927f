/*
 * Lays equal-height slots out in as many columns as the width allows and builds slot widgets
 * lazily, in index order, only as far as the viewport reaches plus one row. The caller supplies
 * create and bind: create makes a widget for an index and bind fills it for that index. setKeys
 * decides which built widgets survive a new list and rebinds them. place puts every built widget
 * in its slot rectangle, and materialize appends the missing ones. Resizes and shows of the grid
 * or its viewport trigger placement and building, and each new widget is linked into the Tab chain
 * after the one before it.
 */
#include "ui/collections/CardGrid.h"

#include <QEvent>
#include <QScrollArea>
#include <QSet>

#include <algorithm>

CardGrid::CardGrid(int minimumColumnWidth, int spacing, QWidget *parent)
    : QWidget(parent), m_minimumColumnWidth(minimumColumnWidth), m_spacing(spacing)
{
    // An Ignored horizontal policy with height-for-width lets the parent set any width and then
    // ask for the height that width needs.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CardGrid::setViewport(QWidget *viewport)
{
    // Only one viewport is watched at a time, so the filter moves from the old one to the new one.
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    m_viewport = viewport;
    if (m_viewport)
        m_viewport->installEventFilter(this);
}

void CardGrid::setSlotHeight(int height)
{
    // Skipping an unchanged height avoids a needless relayout and repositioning.
    if (height == m_slotHeight)
        return;
    m_slotHeight = height;
    updateGeometry();
    place();
}

int CardGrid::columnsFor(int width) const
{
    if (m_minimumColumnWidth <= 0)
        return 1;
    // Each column needs its minimum width plus one spacing, and the last column needs no trailing
    // spacing. With width 700, minimum 200 and spacing 20 this gives 720 / 220 = 3 columns; with
    // width 100 it gives 0, raised to 1.
    return std::max(1, (width + m_spacing) / (m_minimumColumnWidth + m_spacing));
}

int CardGrid::heightForWidth(int width) const
{
    if (m_keys.empty())
        return 0;
    const int columns = columnsFor(width);
    // Rounds up: 7 items in 3 columns need 3 rows.
    const int rows = (count() + columns - 1) / columns;
    // There are spacings only between rows: 3 rows of height 100 with spacing 20 come to 340.
    return rows * m_slotHeight + (rows - 1) * m_spacing;
}

QSize CardGrid::sizeHint() const
{
    // Before the first resize the width is 0, so the height is estimated for a single column of
    // minimum width.
    const int guess = width() > 0 ? width() : std::max(m_minimumColumnWidth, 1);
    return {std::max(m_minimumColumnWidth, 1), heightForWidth(guess)};
}

QSize CardGrid::minimumSizeHint() const
{
    // A zero minimum lets enclosing layouts shrink the grid freely; its height comes from
    // heightForWidth.
    return {0, 0};
}

QRect CardGrid::slotRect(int index) const
{
    const int perRow = columns();
    // The width left after the gaps is split evenly. With width 700, 3 columns and spacing 20,
    // each slot is (700 - 40) / 3 = 220 wide, so index 4 lands in row 1, column 1, at x 240 and y
    // 120.
    const int slotWidth = std::max(0, (width() - (perRow - 1) * m_spacing) / perRow);
    const int row = index / perRow;
    const int column = index % perRow;
    return {column * (slotWidth + m_spacing), row * (m_slotHeight + m_spacing), slotWidth, m_slotHeight};
}

QWidget *CardGrid::widgetFor(const QUuid &key) const
{
    // Only built widgets are searched, so a key whose slot isn't built yet gives nullptr.
    for (int i = 0; i < m_built.size(); ++i) {
        if (m_keys[size_t(i)] == key)
            return m_built[i];
    }
    return nullptr;
}

void CardGrid::setKeys(std::vector<QUuid> keys)
{
    const QSet<QUuid> remaining(keys.begin(), keys.end());
    QList<QWidget *> kept;
    std::vector<QUuid> keptKeys;
    QList<QWidget *> dropped;
    // Splits the built widgets into those whose key is still listed and those whose key is gone.
    for (int i = 0; i < m_built.size(); ++i) {
        if (remaining.contains(m_keys[size_t(i)])) {
            kept.append(m_built[i]);
            keptKeys.push_back(m_keys[size_t(i)]);
        } else {
            dropped.append(m_built[i]);
        }
    }
    // The kept widgets must still lead the list in the same order, or their focus chain would no
    // longer follow it. Otherwise (another project, say) every widget is reused in place and
    // rebound to whatever item now has its slot.
    const bool prefix = keptKeys.size() <= keys.size() && std::equal(keptKeys.begin(), keptKeys.end(), keys.begin());
    if (!prefix) {
        // The first min(old, new) widgets stay in their slots and only the surplus at the end is
        // dropped.
        kept = m_built.mid(0, std::min(qsizetype(m_built.size()), qsizetype(keys.size())));
        dropped = m_built.mid(kept.size());
    }
    for (QWidget *widget : std::as_const(dropped)) {
        // Later: the widget may be the one whose signal led here.
        widget->hide();
        widget->deleteLater();
    }
    m_built = kept;
    // The slot height is fixed here, so the grid's height can change only when the item count
    // does.
    const bool heightChanged = keys.size() != m_keys.size();
    m_keys = std::move(keys);
    if (heightChanged) {
        updateGeometry();
        // A scroll area sizes its page only when told the page's own geometry changed.
        for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(ancestor)) {
                if (area->widget())
                    area->widget()->updateGeometry();
                break;
            }
        }
    }
    // Kept or reused widgets are first rebound to their new indexes, then moved into their new
    // slots, and only then are any newly visible slots built.
    rebindAll();
    place();
    materialize();
}

void CardGrid::rebindAll()
{
    if (!bind)
        return;
    for (int i = 0; i < m_built.size(); ++i)
        bind(m_built[i], i);
}

void CardGrid::place()
{
    for (int i = 0; i < m_built.size(); ++i)
        m_built[i]->setGeometry(slotRect(i));
}

void CardGrid::materialize()
{
    // There is nothing to do without a create function, while the grid is hidden, or once every
    // slot is built.
    if (!create || !isVisible() || m_built.size() >= count())
        return;
    QRect visible = rect();
    // The viewport's rectangle is mapped into grid coordinates; without a viewport, the grid's
    // whole rectangle counts as visible.
    if (m_viewport)
        visible = QRect(mapFrom(m_viewport, QPoint(0, 0)), m_viewport->size());
    // A bottom above zero means the viewport ends above the grid's top, so no slot can be in view.
    if (visible.bottom() < 0)
        return;
    const int pitch = m_slotHeight + m_spacing;
    // Takes the row that holds the visible bottom and adds one row ahead. With bottom 450 and a
    // pitch of 120 this is row 3 + 1 = 4, so rows 0 to 4 are needed, which is 15 slots in 3
    // columns, capped at count().
    const int lastRow = std::max(0, visible.bottom()) / std::max(1, pitch) + 1;
    const int needed = std::min(count(), (lastRow + 1) * columns());
    // Widgets are only ever appended, which keeps the built slots a prefix of the list.
    while (m_built.size() < needed) {
        const int index = int(m_built.size());
        QWidget *widget = create(index);
        widget->setParent(this);
        m_built.append(widget);
        if (bind)
            bind(widget, index);
        widget->setGeometry(slotRect(index));
        // The Tab chain is set up before the widget is shown, so it follows slot order as soon as
        // the widget appears.
        chainFocus(widget, index);
        widget->show();
    }
}

void CardGrid::chainFocus(QWidget *widget, int index)
{
    // The first slot chains from the predecessor, which may have been destroyed, in which case it
    // is null.
    QWidget *previous = index > 0 ? m_built[index - 1] : m_predecessor.data();
    if (index > 0) {
        // The last part of the previous slot that takes Tab.
        const QList<QWidget *> parts = previous->findChildren<QWidget *>();
        for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
            if ((*it)->focusPolicy() & Qt::TabFocus) {
                previous = *it;
                break;
            }
        }
    }
    // With no predecessor, the first slot keeps the default Tab order.
    if (!previous)
        return;
    // The slot itself comes first; the loop below skips it unless it takes Tab itself.
    QList<QWidget *> parts{widget};
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        if (child->focusPolicy() & Qt::TabFocus)
            parts.append(child);
    }
    for (QWidget *part : std::as_const(parts)) {
        if (!(part->focusPolicy() & Qt::TabFocus))
            continue;
        QWidget::setTabOrder(previous, part);
        previous = part;
    }
}

void CardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can change the column count and slot width, so every built widget is placed
    // again before any more are built.
    place();
    materialize();
}

void CardGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    materialize();
}

bool CardGrid::eventFilter(QObject *watched, QEvent *event)
{
    // A viewport that grows or appears may reveal rows not yet built; the event itself is always
    // passed on.
    if (watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        materialize();
    return QWidget::eventFilter(watched, event);
}
