#pragma once
// "View restore details": a disclosure group listing what a resume would do with each item, a note
// about saved windows when any would come back, and the project's jobs.
#include "session/RestorePlan.h"

#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QToolButton;

class RestoreDetails final : public QWidget {
    Q_OBJECT
public:
    explicit RestoreDetails(QWidget *parent = nullptr);

    // Rebuilds the lines only when the plan differs from the one shown, and only once they are
    // looked at: a plan lists every item, and most of the time the group stays closed.
    void setPlan(const RestorePlan &plan);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Whether the group has anything to list (the card hides it otherwise).
    static bool hasContent(const RestorePlan &plan) { return !plan.entries.empty() || !plan.jobs.empty(); }

    QToolButton *toggle() const { return m_toggle; }
    QWidget *body() const { return m_body; }
    // One per plan entry, in plan order: the action's title and the entry's label.
    QList<QLabel *> entryTitles() { return built().m_entryTitles; }
    QList<QLabel *> entryLabels() { return built().m_entryLabels; }
    // Null when no entry restores or reuses a saved window.
    QLabel *windowNote() { return built().m_windowNote; }
    // One per job, in plan order: the job's name and what a resume does with it.
    QList<QLabel *> jobNames() { return built().m_jobNames; }
    QList<QLabel *> jobStates() { return built().m_jobStates; }

    // Whether the label is drawn as a warning (a missing folder or document).
    static constexpr const char *missingProperty = "missing";

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    // The lines of the current plan, made now if they are not yet.
    RestoreDetails &built();

    QToolButton *m_toggle;
    QWidget *m_body;
    QGridLayout *m_grid;
    bool m_expanded = false; // collapsed at first
    bool m_built = true;      // the lines show m_plan
    std::optional<RestorePlan> m_plan;
    QList<QLabel *> m_entryTitles;
    QList<QLabel *> m_entryLabels;
    QLabel *m_windowNote = nullptr;
    QList<QLabel *> m_jobNames;
    QList<QLabel *> m_jobStates;
};
