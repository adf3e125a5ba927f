#pragma once
// The resume brief of the selected project: the focus note and last action saved at its last
// pause, and what changed since, found by comparing a fresh checkpoint with the stored one.
#include "model/ProjectRecords.h"
#include "ui/widgets/Card.h"
#include "ui/widgets/ToneLabel.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class AppStore;
class QLabel;
class QProgressBar;
class QVBoxLayout;

class ResumeBriefView : public Card {
    Q_OBJECT
public:
    // Takes a fresh checkpoint of a project off the main thread.
    using Capture = std::function<QCoro::Task<Checkpoint>(Project)>;

    // The inputs whose change restarts the comparison.
    struct RefreshKey {
        QUuid id;
        std::optional<Timestamp> baseline;
        bool active = false;
        bool busy = false;
        std::optional<QString> lastAction;
        std::vector<LinkItem> links;
        std::vector<FolderItem> folders;
        std::vector<DocumentItem> docs;

        friend bool operator==(const RefreshKey &, const RefreshKey &) = default;
    };

    explicit ResumeBriefView(AppStore *store, QWidget *parent = nullptr);

    // Replaces the checkpoint capture (Checkpoints::captureInBackground by default).
    void setCapture(Capture capture);

    QLabel *titleLabel() const { return m_title; }
    QLabel *dateLabel() const { return m_date; }
    QLabel *pauseHint() const { return m_pauseHint; }
    QLabel *focusLabel() const { return m_focus; }
    QLabel *lastActionLabel() const { return m_lastAction; }
    QProgressBar *progress() const { return m_progress; }
    QLabel *matchLabel() const { return m_match; }
    QLabel *feedbackLabel() const { return m_feedback; }
    // The change lines as shown, in order.
    QStringList changeLines() const;

    bool isLoading() const { return m_loading; }
    // How many comparisons were started since construction.
    int comparisonsStarted() const { return m_started; }

signals:
    // A comparison's result was taken (a superseded run never emits it).
    void comparisonFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool isPutAside() const;
    void refresh();
    void refreshFeedback();
    void startComparison(const Project &project);
    void showComparison();

    QPointer<AppStore> m_store;
    Capture m_capture;
    QLabel *m_title;
    QLabel *m_date;
    ToneLabel *m_pauseHint;
    QWidget *m_saved;
    QLabel *m_focus;
    QWidget *m_lastActionRow;
    QLabel *m_lastAction;
    QProgressBar *m_progress;
    QWidget *m_changeList;
    QVBoxLayout *m_changeRows;
    ToneLabel *m_match;
    ToneLabel *m_feedback;

    std::optional<RefreshKey> m_key;
    QStringList m_changes;
    bool m_loading = false;
    bool m_stale = false;
    // Only the newest comparison may write its result.
    quint64 m_generation = 0;
    int m_started = 0;
};
