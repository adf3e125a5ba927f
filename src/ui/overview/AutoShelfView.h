#pragma once
// The learning card of the selected project: switches learning, scans on demand and lists the
// pending suggestions with buttons to add or dismiss each.
#include "model/SessionRecords.h"
#include "ui/widgets/Card.h"
#include "ui/widgets/ToneLabel.h"

#include <QPointer>

class AppStore;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class ShelfLearning;
class ToggleSwitch;

class AutoShelfView : public Card {
    Q_OBJECT
public:
    // Collapsed, the list shows this many suggestions.
    static constexpr int collapsedCount = 3;

    AutoShelfView(AppStore *store, ShelfLearning *learning, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QProgressBar *scanIndicator() const { return m_scanning; }
    QPushButton *scanButton() const { return m_scan; }
    ToggleSwitch *learningSwitch() const { return m_switch; }
    QLabel *captionLabel() const { return m_caption; }
    // "Show all {count} suggestions" / "Show fewer"; hidden with fewer than four suggestions.
    QPushButton *showAllButton() const { return m_showAllButton; }
    QLabel *feedbackLabel() const { return m_feedback; }
    // One per shown suggestion, in order; each has the title and reason labels and the two buttons.
    QList<QWidget *> rows() const;
    static QLabel *rowTitle(QWidget *row);
    static QLabel *rowReason(QWidget *row);
    static QPushButton *rowAdd(QWidget *row);
    static QPushButton *rowDismiss(QWidget *row);

private:
    void refresh();
    void rebuildRows(const std::vector<Suggestion> &pending, QUuid projectID);
    QWidget *makeRow(const Suggestion &suggestion, QUuid projectID);

    QPointer<AppStore> m_store;
    QPointer<ShelfLearning> m_learning;
    QLabel *m_title;
    QProgressBar *m_scanning;
    QPushButton *m_scan;
    ToggleSwitch *m_switch;
    ToneLabel *m_caption;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QPushButton *m_showAllButton;
    ToneLabel *m_feedback;

    bool m_showAll = false;
    // What the rows show now: rebuilt only when it changes, so a click never loses its row midway.
    std::optional<std::pair<QUuid, std::vector<Suggestion>>> m_shownRows;
    std::optional<QUuid> m_projectID;
};
