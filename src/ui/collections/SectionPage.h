#pragma once
// What the collection, clipboard and snapshot screens share: a scrolling column of limited width,
// and a refresh that waits while the screen is hidden so store changes cost nothing off screen.
#include <QLocale>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

class SectionPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideMargin = 26;

    // True when store changes arrived while hidden and the next show must refresh.
    bool isStale() const { return m_stale; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    SectionPage(int maximumColumnWidth, int partSpacing, QWidget *parent);

    QVBoxLayout *column() const { return m_column; }
    // Refreshes now when visible, else marks the page stale.
    void requestRefresh();
    virtual void refresh() = 0;
    void showEvent(QShowEvent *event) override;

private:
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    bool m_stale = true;
};

// A stored date as an abbreviated date and a short time in local time: "13 Jan 2026, 12:26".
QString shortDateTime(double timestamp, const QLocale &locale = QLocale());
