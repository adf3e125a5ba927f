#pragma once
// The first section of a project: the resume card, the places for the resume brief and the
// suggestion card, four counters, the most recent context and the first saved commands, in one
// scrolling column. Everything shown is read from the store; every change goes through it.
#include "model/ProjectRecords.h"
#include "store/ShelfItems.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AppStore;
class AutoShelfView;
class CommandDeck;
class ContextTrail;
class MetricCard;
class QScrollArea;
class ResumeBriefView;
class ResumeCard;
class SessionController;
class ShelfLearning;
class QuickPanel;
class RepairShelfView;
class BorderedButton;

class OverviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumColumnWidth = 1180;
    static constexpr int itemSpacing = 18;
    static constexpr int metricSpacing = 12;

    OverviewView(AppStore *store, SessionController *session, QWidget *parent = nullptr);

    // Empty, hidden placeholders filled later by other screens: the resume brief and the
    // suggestion card go below the resume card; the folder-repair section goes inside the resume card
    // after the heading row. Each is a QWidget with a QVBoxLayout and no margins.
    QWidget *briefSlot() const { return m_briefSlot; }
    QWidget *suggestionSlot() const { return m_suggestionSlot; }
    QWidget *repairSlot() const;

    // Puts the suggestion card into its slot and shows it; without learning the slot stays hidden.
    void setLearning(ShelfLearning *learning);
    ResumeBriefView *resumeBrief() const { return m_brief; }
    // Adds the break-or-return button to the resume card's heading.
    void setQuickPanel(QuickPanel *panel);
    // Null until setQuickPanel.
    BorderedButton *breakButton() const { return m_breakButton; }
    // Null until setLearning.
    AutoShelfView *autoShelf() const { return m_autoShelf; }

    ResumeCard *resumeCard() const { return m_resume; }
    // "Folders", "Browser tabs", "Commands", "Clipboard", in that order.
    QList<MetricCard *> metricCards() const { return m_metrics; }
    ContextTrail *contextTrail() const { return m_trail; }
    CommandDeck *commandDeck() const { return m_deck; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The centred column inside the scroll area.
    QWidget *column() const { return m_column; }

signals:
    void addItemRequested(AddItemKind kind);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Hidden behind another section: store changes only mark the view stale until it shows again.
    bool isPutAside() const;
    void refreshWhenShown(void (OverviewView::*refresher)());

    QWidget *buildMetrics();
    void connectStore();
    // Projects or the selection changed: everything but the plan, unless the project changed in
    // more than its focus note.
    void refresh();
    // Only the focus note changed.
    void refreshFocusNote();
    // Reads the disk for every folder and document, so it runs only when its inputs changed.
    void refreshPlan();
    void refreshFeedback();
    void refreshRestoring();
    void refreshBreakButton();
    void writeFocusNote(const QString &text);
    void openReturnTarget();
    void selectSection(ProjectSection section);

    QPointer<AppStore> m_store;
    QPointer<SessionController> m_session;
    QScrollArea *m_scroll;
    QWidget *m_column;
    ResumeCard *m_resume;
    QWidget *m_briefSlot;
    QWidget *m_suggestionSlot;
    ResumeBriefView *m_brief;
    AutoShelfView *m_autoShelf = nullptr;
    QPointer<QuickPanel> m_quickPanel;
    BorderedButton *m_breakButton = nullptr;
    QList<MetricCard *> m_metrics;
    ContextTrail *m_trail;
    CommandDeck *m_deck;
    RepairShelfView *m_repair = nullptr;
    // The project as last shown, its focus note blanked: typing a note changes nothing else.
    std::optional<Project> m_shown;
    bool m_stale = false;
};
