/*
 * Builds the project overview: a scroll area holds a CenteringPage, and its one column stacks the
 * resume card, the brief and suggestion slots, the metrics row, and the trail and deck side by
 * side. Store signals reach the refresh methods through refreshWhenShown. While the view is put
 * aside, those signals only set m_stale, and showEvent then redraws everything. refresh keeps
 * m_shown, a copy of the selected project with its focus note blanked, so a signal that changes
 * nothing visible returns early. refreshPlan reads m_shown, so it does nothing until refresh has
 * stored a project. User actions go back out through the store (focus note, section) or the
 * session controller (opening resources).
 */
#include "ui/overview/OverviewView.h"

#include "jobs/ManagedJobs.h"
#include "session/QuickPanel.h"
#include "session/RestorePlan.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/overview/AutoShelfView.h"
#include "ui/overview/CommandDeck.h"
#include "ui/overview/ContextTrail.h"
#include "ui/overview/MetricCard.h"
#include "ui/overview/ResumeBriefView.h"
#include "ui/overview/ResumeCard.h"
#include "ui/repair/RepairShelfView.h"
#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/DesignSystem.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using DesignSystem::SystemColor;

namespace {

// The smallest side margin of the page; CenteringPage only ever widens it.
constexpr int pagePadding = 26;

// Keeps its one column at most maximumColumnWidth wide and centred, by widening its side margins.
class CenteringPage final : public QWidget {
public:
    // The top margin (20) and bottom margin (28) stay fixed; the side margins start at pagePadding
    // and resizeEvent recomputes them.
    explicit CenteringPage(QWidget *column) : m_layout(new QHBoxLayout(this))
    {
        m_layout->setContentsMargins(pagePadding, 20, pagePadding, 28);
        m_layout->addWidget(column);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Rounds the half up, so the column never gets more than the maximum. At width 1500, (1500
        // - 1180 + 1) / 2 = 160, leaving exactly 1180. At 1501 it is 161, leaving 1179. At 1000
        // the result is negative, so pagePadding (26) wins.
        const int side = std::max(pagePadding, (width() - OverviewView::maximumColumnWidth + 1) / 2);
        const QMargins margins = m_layout->contentsMargins();
        // Setting margins re-lays out the page, so this is skipped when a resize leaves them
        // unchanged.
        if (margins.left() != side || margins.right() != side)
            m_layout->setContentsMargins(side, margins.top(), side, margins.bottom());
    }

private:
    QHBoxLayout *m_layout;
};

// A hidden, margin-free vertical container. Callers add one widget through layout() and then show
// the slot.
QWidget *emptySlot()
{
    auto *slot = new QWidget;
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    slot->hide();
    return slot;
}

// Returns the project's work item whose id matches, moved out of the list the loop iterates. Gives
// nullopt when there is no id or no item matches.
std::optional<RestoreAction> workItem(const Project &project, const std::optional<QUuid> &id)
{
    if (!id)
        return std::nullopt;
    for (RestoreAction &item : workItems(project)) {
        if (item.id() == *id)
            return std::move(item);
    }
    return std::nullopt;
}

} // namespace

// connectStore runs before the first refresh, so no store change can slip between reading the
// state and subscribing to it.
OverviewView::OverviewView(AppStore *store, SessionController *session, QWidget *parent)
    : QWidget(parent), m_store(store), m_session(session), m_scroll(new QScrollArea), m_column(new QWidget),
      m_resume(new ResumeCard), m_briefSlot(emptySlot()), m_suggestionSlot(emptySlot()),
      m_brief(new ResumeBriefView(store)), m_trail(new ContextTrail), m_deck(new CommandDeck)
{
    m_column->setMaximumWidth(maximumColumnWidth);
    // The brief always exists, so its slot is filled and shown at once; the suggestion slot stays
    // hidden until setLearning.
    m_briefSlot->layout()->addWidget(m_brief);
    m_briefSlot->show();
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(itemSpacing);
    column->addWidget(m_resume);
    column->addWidget(m_briefSlot);
    column->addWidget(m_suggestionSlot);
    column->addWidget(buildMetrics());
    auto *lists = new QHBoxLayout;
    lists->setContentsMargins(0, 0, 0, 0);
    lists->setSpacing(itemSpacing);
    // The trail takes all spare width (stretch 1); the deck keeps its size hint.
    lists->addWidget(m_trail, 1, Qt::AlignTop);
    lists->addWidget(m_deck, 0, Qt::AlignTop);
    column->addLayout(lists);
    column->addStretch(1);

    auto *page = new CenteringPage(m_column);
    page->setAutoFillBackground(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget makes the page follow the viewport's width, which drives
    // CenteringPage::resizeEvent. The page always fits that width, so no horizontal bar is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    // m_session is a QPointer; once the controller is gone, clicks on the trail or deck do
    // nothing.
    m_trail->setOpener([this](const RestoreAction &action) {
        if (m_session)
            m_session->openResource(action, SessionController::SpotEditing::asSaved);
    });
    m_deck->setRunner([this](const CommandItem &command) {
        if (m_session)
            m_session->openResource(RestoreAction::command(command), SessionController::SpotEditing::asSaved);
    });
    connect(m_trail, &ContextTrail::viewAllRequested, this, [this] { selectSection(ProjectSection::folders); });
    connect(m_deck, &CommandDeck::addCommandRequested, this, [this] { emit addItemRequested(AddItemKind::command); });
    connect(m_resume, &ResumeCard::focusNoteEdited, this, &OverviewView::writeFocusNote);
    connect(m_resume, &ResumeCard::openReturnTargetRequested, this, &OverviewView::openReturnTarget);

    // Missing saved folders, with their reconnect, inside the resume card; the slot stays empty
    // while nothing is missing.
    auto *repair = new RepairShelfView(store, this);
    // Kept so showEvent can call catchUp on every show.
    m_repair = repair;
    // When anything is missing, the repair view goes into the resume card's slot. Otherwise it is
    // taken out, reparented to this view and hidden. It stays alive that way and can emit
    // missingChanged again later.
    const auto placeRepair = [this, repair](bool any) {
        if (any) {
            repairSlot()->layout()->addWidget(repair);
            repair->show();
        } else {
            repairSlot()->layout()->removeWidget(repair);
            repair->setParent(this);
            repair->hide();
        }
        repairSlot()->setVisible(any);
    };
    // Places it once from the current state; from here on, missingChanged drives the placement.
    placeRepair(!repair->missing().empty());
    connect(repair, &RepairShelfView::missingChanged, this, placeRepair);

    connectStore();
    refresh();
    // refresh never touches the restoring state, so that state is set separately.
    refreshRestoring();
}

QWidget *OverviewView::repairSlot() const
{
    return m_resume->repairSlot();
}

// Takes effect once: a null panel is ignored, and so is any call after the button exists. The text
// set here is replaced at once by refreshBreakButton.
void OverviewView::setQuickPanel(QuickPanel *panel)
{
    if (m_breakButton || !panel)
        return;
    m_quickPanel = panel;
    m_breakButton = new BorderedButton(QStringLiteral("I’ll be right back…"), QStringLiteral("bookmark"));
    m_breakButton->setObjectName(QStringLiteral("breakButton"));
    connect(m_breakButton, &QPushButton::clicked, this, [this] {
        if (m_quickPanel)
            m_quickPanel->interruptOrReturn();
    });
    m_resume->headingActions()->addWidget(m_breakButton, 0, Qt::AlignVCenter);
    if (m_store) {
        // These signals can change the button's label, enabled state or tooltip.
        for (auto changed :
             {&AppStore::projectsReplaced, &AppStore::isRestoringChanged, &AppStore::shortcutAvailableChanged})
            connect(m_store, changed, this, &OverviewView::refreshBreakButton);
        // Whether a break is running is kept in the continuity of whichever project took it.
        connect(m_store, &AppStore::projectChanged, this, [this](QUuid, AppStore::Parts parts) {
            if (parts & AppStore::Part::continuity)
                refreshBreakButton();
        });
    }
    refreshBreakButton();
}

void OverviewView::refreshBreakButton()
{
    if (!m_breakButton || !m_store)
        return;
    // Checks every project, not only the selected one: a break taken in any project turns the
    // button into a return.
    const bool interrupted = interruptedProject(m_store->projects()).has_value();
    m_breakButton->setText(interrupted ? QStringLiteral("Return to project") : QStringLiteral("I’ll be right back…"));
    // No break or return while a restore is running.
    m_breakButton->setEnabled(!m_store->isRestoring());
    // Built in the platform's native form for the tooltip text.
    const QString key = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B).toString(QKeySequence::NativeText);
    m_breakButton->setToolTip(m_store->shortcutAvailable()
                                  ? QStringLiteral("Available from any app with %1").arg(key)
                                  : QStringLiteral("The global shortcut is in use. Use this button or the tray."));
}

// Takes effect once, like setQuickPanel: a null learning is ignored, and so is any later call once
// the view exists.
void OverviewView::setLearning(ShelfLearning *learning)
{
    if (m_autoShelf || !learning)
        return;
    m_autoShelf = new AutoShelfView(m_store, learning);
    m_suggestionSlot->layout()->addWidget(m_autoShelf);
    m_suggestionSlot->show();
}

QWidget *OverviewView::buildMetrics()
{
    struct Metric {
        const char *title;
        const char *symbol;
        SystemColor color;
        ProjectSection section;
    };
    // The order must match the counts array in refresh and the documented order of metricCards.
    static const Metric metrics[] = {
        {"Folders", "folder.fill", SystemColor::blue, ProjectSection::folders},
        {"Browser tabs", "safari.fill", SystemColor::cyan, ProjectSection::tabs},
        {"Commands", "terminal.fill", SystemColor::green, ProjectSection::commands},
        {"Clipboard", "doc.on.clipboard.fill", SystemColor::orange, ProjectSection::clipboard},
    };
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(metricSpacing);
    for (const Metric &metric : metrics) {
        auto *card = new MetricCard(QString::fromUtf8(metric.title), QString::fromUtf8(metric.symbol), metric.color);
        layout->addWidget(card, 1);
        m_metrics.append(card);
        // The section is captured by value, so each card selects its own section.
        connect(card, &QAbstractButton::clicked, this, [this, section = metric.section] { selectSection(section); });
    }
    return row;
}

void OverviewView::connectStore()
{
    if (!m_store)
        return;
    // Wraps a refresher: the slot either runs it now or, while the view is put aside, only marks
    // it stale.
    const auto whenShown = [this](void (OverviewView::*refresher)()) {
        return [this, refresher] { refreshWhenShown(refresher); };
    };
    connect(m_store, &AppStore::projectsReplaced, this, whenShown(&OverviewView::refresh));
    // Only the selected project is shown. A keystroke in the focus note changes nothing else: the
    // field already shows it, and the cards below need not be compared again.
    connect(m_store, &AppStore::projectChanged, this, [this](QUuid id, AppStore::Parts parts) {
        // Only the selected project matters, and empty parts mean there is nothing to redraw. A
        // change that touches only the focus note takes the narrow path; the note plus anything
        // else takes a full refresh.
        if (!parts || id != m_store->selectedProjectID())
            return;
        refreshWhenShown(parts == AppStore::Parts(AppStore::Part::focusNote) ? &OverviewView::refreshFocusNote
                                                                             : &OverviewView::refresh);
    });
    connect(m_store, &AppStore::selectedProjectIDChanged, this, whenShown(&OverviewView::refresh));
    // Not deferred: feedback and restoring state update even while the view is put aside.
    connect(m_store, &AppStore::sessionFeedbackChanged, this, &OverviewView::refreshFeedback);
    connect(m_store, &AppStore::settingsChanged, this, whenShown(&OverviewView::refreshPlan));
    connect(m_store, &AppStore::isRestoringChanged, this, &OverviewView::refreshRestoring);
    // isRestoringChanged is connected twice. The first connection updates the card right away;
    // this one recomputes the plan, deferred like the others.
    connect(m_store, &AppStore::isRestoringChanged, this, whenShown(&OverviewView::refreshPlan));
    // The plan also depends on the running jobs, so a change to them recomputes it.
    connect(&m_store->jobs(), &ManagedJobs::changed, this, whenShown(&OverviewView::refreshPlan));
}

bool OverviewView::isPutAside() const
{
    // Only a view someone hid (the section stack does) waits; one never shown at all still follows
    // the store, so it is current the moment it appears.
    return isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Marks the view stale instead of redrawing; showEvent then runs every refresher, so which one was
// skipped does not matter.
void OverviewView::refreshWhenShown(void (OverviewView::*refresher)())
{
    if (isPutAside()) {
        m_stale = true;
        return;
    }
    (this->*refresher)();
}

void OverviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on every show, stale or not.
    m_repair->catchUp();
    if (!m_stale)
        return;
    m_stale = false;
    // Everything, the plan included: what changed while hidden is not known.
    m_shown.reset();
    refresh();
    refreshFeedback();
    refreshRestoring();
}

// The focus note is written first, because the comparison below ignores it. For example, a typed
// character leaves the blanked copy equal to m_shown, so the metrics, trail, deck and plan are
// left alone.
void OverviewView::refresh()
{
    if (!m_store)
        return;
    const Project *project = m_store->selectedProject();
    // Without a selection the main window shows something else instead of this view.
    if (!project) {
        // Reset, so that the next selection always redraws in full.
        m_shown.reset();
        return;
    }
    m_resume->setFocusNote(project->focusNote);

    Project blanked = *project;
    blanked.focusNote.clear();
    if (m_shown == blanked)
        return;
    m_shown = std::move(blanked);
    const Project &shown = *m_shown;

    m_resume->setAccent(DesignSystem::accentColor(shown.accent));
    // Same order as the metrics table; the loop runs over all four cards.
    const size_t counts[] = {shown.folders.size(), shown.links.size(), shown.commands.size(), shown.clips.size()};
    for (int i = 0; i < m_metrics.size(); ++i)
        m_metrics[i]->setValue(QString::number(counts[i]));
    m_trail->showProject(shown);
    m_deck->showProject(shown);

    // The marker comes from the continuity. Its target is looked up among the work items, and a
    // target that is absent or not found gives nullopt.
    const std::optional<ReturnMarker> marker = shown.continuity ? shown.continuity->returnMarker : std::nullopt;
    m_resume->setReturnMarker(marker, marker ? workItem(shown, marker->target) : std::nullopt);

    // These come after m_shown is set, because refreshPlan reads it.
    refreshFeedback();
    refreshPlan();
}

void OverviewView::refreshFocusNote()
{
    if (const Project *project = m_store ? m_store->selectedProject() : nullptr)
        m_resume->setFocusNote(project->focusNote);
}

// Has nothing to plan from until refresh has stored a project.
void OverviewView::refreshPlan()
{
    if (!m_shown || !m_session)
        return;
    m_resume->setPlan(m_session->restorePlan(*m_shown));
}

// The feedback for the selected project in the store's map. An empty optional clears the line.
void OverviewView::refreshFeedback()
{
    if (!m_store)
        return;
    const std::optional<QUuid> id = m_store->selectedProjectID();
    std::optional<QString> feedback;
    if (id) {
        const auto it = m_store->sessionFeedback().find(*id);
        if (it != m_store->sessionFeedback().end())
            feedback = it->second;
    }
    m_resume->setFeedback(feedback);
}

void OverviewView::refreshRestoring()
{
    if (m_store)
        m_resume->setRestoring(m_store->isRestoring());
}

// Goes through the store. The store's focus-note-only change comes back as refreshFocusNote, which
// leaves the rest of the view untouched.
void OverviewView::writeFocusNote(const QString &text)
{
    if (!m_store)
        return;
    if (const std::optional<QUuid> id = m_store->selectedProjectID())
        m_store->updateProject(*id, [&text](Project &project) { project.focusNote = text; });
}

// Ignored during a restore. The target is the one the resume card was given in setReturnMarker.
void OverviewView::openReturnTarget()
{
    if (!m_session || !m_store || m_store->isRestoring())
        return;
    if (const std::optional<RestoreAction> target = m_resume->returnTarget())
        m_session->openResource(*target, SessionController::SpotEditing::asSaved);
}

// The selected section lives in the store; this view only asks for it to change.
void OverviewView::selectSection(ProjectSection section)
{
    if (m_store)
        m_store->setSelectedSection(section);
}
