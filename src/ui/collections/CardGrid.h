#pragma once
// Equal slots in adaptive columns, with a widget per slot built only once it scrolls near the
// viewport. Widgets are kept per item key, so a refresh only updates the texts of the ones built;
// the built slots are always a prefix of the list, in order, and their focus chain follows it.
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <vector>

class CardGrid : public QWidget {
    Q_OBJECT
public:
    // minimumColumnWidth 0 means one column.
    CardGrid(int minimumColumnWidth, int spacing, QWidget *parent = nullptr);

    // Makes the widget for a slot (the grid adopts it) and fills in its texts.
    std::function<QWidget *(int index)> create;
    std::function<void(QWidget *widget, int index)> bind;

    // The area the slots scroll in; only rows near it are built.
    void setViewport(QWidget *viewport);
    void setSlotHeight(int height);
    // The widget Tab leaves before the first slot.
    void setFocusPredecessor(QWidget *widget) { m_predecessor = widget; }
    // The items shown, in order. Built widgets of keys that remain (in the same order) are kept
    // and rebound; the others are dropped.
    void setKeys(std::vector<QUuid> keys);
    // Rebinds every built widget (state that changes without the list changing).
    void rebindAll();
    // Builds the slots the viewport shows, plus one row ahead.
    void materialize();

    int count() const { return int(m_keys.size()); }
    int columns() const { return columnsFor(width()); }
    const QList<QWidget *> &built() const { return m_built; }
    QWidget *widgetFor(const QUuid &key) const;
    QRect slotRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int columnsFor(int width) const;
    void place();
    void chainFocus(QWidget *widget, int index);

    int m_minimumColumnWidth;
    int m_spacing;
    int m_slotHeight = 100;
    QPointer<QWidget> m_viewport;
    QPointer<QWidget> m_predecessor;
    std::vector<QUuid> m_keys;
    QList<QWidget *> m_built; // slots 0 ..< m_built.size()
};
