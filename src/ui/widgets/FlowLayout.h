#pragma once
// Places items left to right in their natural size and wraps to a new row when the next one would
// pass the right edge. Items are never shrunk: one wider than the line stands alone and overflows.
#include <QLayout>
#include <QList>
#include <optional>

class FlowLayout : public QLayout {
    Q_OBJECT
public:
    // Width measured against when nobody proposes one.
    static constexpr int defaultWidth = 600;

    explicit FlowLayout(int spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    // The same gap between items in a row and between rows.
    int spacing() const override { return m_spacing; }
    void setSpacing(int spacing) override;

    // The size needed inside the margins: always the whole proposed width (or defaultWidth), and the
    // height of the rows the items wrap into at that width.
    QSize sizeThatFits(std::optional<int> proposedWidth) const;
    // Puts every item at its natural size inside `bounds` (already inside the margins).
    void placeSubviews(const QRect &bounds);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    void invalidate() override;

private:
    QList<QLayoutItem *> m_items;
    int m_spacing;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};
