/*
 * Builds the learning card for the store's selected project and keeps it current. The constructor
 * lays out a header with a busy bar and a scan button, the learning switch, a caption, a
 * collapsible list of suggestion rows and a feedback line, then connects the store's change
 * signals to refresh. refresh reads the selected project and the store's scan state, enables or
 * shows the controls to match, and passes the pending suggestions to rebuildRows. rebuildRows
 * recreates the rows through makeRow only when the shown slice changes. Each row's buttons send
 * their suggestion and a decision to the learning object, and the static row accessors find a
 * row's parts by object name.
 */
#include "ui/overview/AutoShelfView.h"

#include "learning/ShelfLearning.h"
#include "store/AppStore.h"
#include "ui/overview/OverviewBlocks.h"
#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Divider.h"
#include "ui/widgets/Eliding.h"
#include "ui/widgets/TextButton.h"
#include "ui/widgets/ToggleSwitch.h"
#include "ui/widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

namespace {

// makeRow sets these object names on each row's parts, and the static row accessors look the parts
// up by the same names. If the two sides disagree, the accessors return null.
const char *const titleName = "suggestionTitle";
const char *const reasonName = "suggestionReason";
const char *const addName = "suggestionAdd";
const char *const dismissName = "suggestionDismiss";

} // namespace

AutoShelfView::AutoShelfView(AppStore *store, ShelfLearning *learning, QWidget *parent)
    : Card(18, nullptr, parent), m_store(store), m_learning(learning),
      m_title(new QLabel(QStringLiteral("Auto-Shelf"))), m_scanning(new QProgressBar),
      m_scan(new BorderedButton(QStringLiteral("Scan Now"))), m_switch(new ToggleSwitch),
      m_caption(new ToneLabel(QStringLiteral("Reviews the front file manager folder, the front terminal’s folder and "
                                             "the tabs of the front browser window on this computer. You choose what "
                                             "to add."))),
      m_list(new QWidget), m_rows(new QVBoxLayout), m_showAllButton(new TextButton(QString(), TextButton::Kind::plain)),
      m_feedback(new ToneLabel)
{
    m_title->setFont(DesignSystem::font(TextStyle::title3, QFont::DemiBold));
    // A range of 0 to 0 turns the bar into an indeterminate busy indicator. It stays hidden until
    // refresh sees that a scan is running for this project.
    m_scanning->setRange(0, 0);
    m_scanning->setTextVisible(false);
    m_scanning->setMaximumSize(80, 6);
    m_scanning->hide();
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    header->addWidget(new SymbolGlyph(QStringLiteral("tray.and.arrow.down.fill"), 20), 0, Qt::AlignVCenter);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_scanning, 0, Qt::AlignVCenter);
    header->addWidget(m_scan, 0, Qt::AlignVCenter);

    auto *switchLabel = new QLabel(QStringLiteral("Learn while this project is active"));
    switchLabel->setFont(DesignSystem::font(TextStyle::body));
    m_switch->setAccessibleName(switchLabel->text());
    auto *switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->setSpacing(10);
    switchRow->addWidget(switchLabel, 1);
    switchRow->addWidget(m_switch, 0, Qt::AlignVCenter);

    // Both labels get plain text, wrapping and the caption font. The caption's font is replaced by
    // subheadline just below, so only the feedback line keeps the caption font.
    for (QLabel *label : {static_cast<QLabel *>(m_caption), static_cast<QLabel *>(m_feedback)}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(DesignSystem::font(TextStyle::caption));
    }
    m_caption->setFont(DesignSystem::font(TextStyle::subheadline));

    // m_rows sits inside the list between the divider and the show-all button. Rows can therefore
    // be removed and added there without moving those two widgets.
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    list->addWidget(new Divider);
    list->addLayout(m_rows);
    list->addWidget(m_showAllButton, 0, Qt::AlignLeft);
    // These three start hidden. The refresh at the end of the constructor decides whether they
    // appear.
    m_list->hide();
    m_showAllButton->hide();
    m_feedback->hide();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addLayout(header);
    column->addLayout(switchRow);
    column->addWidget(m_caption);
    column->addWidget(m_list);
    column->addWidget(m_feedback);
    setContent(content);

    // The scan and switch handlers both do nothing when the learning object is gone or when
    // refresh has not recorded a selected project.
    connect(m_scan, &QPushButton::clicked, this, [this] {
        if (m_learning && m_projectID)
            m_learning->startScan(*m_projectID);
    });
    // clicked, not toggled: only the user's change is written back.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        if (m_learning && m_projectID)
            m_learning->setLearning(on, *m_projectID);
    });
    // Flips between collapsed and expanded. Clearing m_shownRows makes the next rebuildRows
    // recreate the rows instead of comparing them with the old slice.
    connect(m_showAllButton, &QPushButton::clicked, this, [this] {
        m_showAll = !m_showAll;
        m_shownRows.reset();
        refresh();
    });

    if (m_store) {
        // Suggestions live in the project's continuity; whether a scan may start depends on which
        // project is active.
        connect(m_store, &AppStore::projectChanged, this, [this](QUuid, AppStore::Parts parts) {
            // Other parts of any project's change are ignored. A continuity change refreshes even
            // when it belongs to a project other than the selected one.
            if (parts & AppStore::Part::continuity)
                refresh();
        });
        // Each of these five signals refreshes the card without any filter.
        for (auto signal :
             {&AppStore::projectsReplaced, &AppStore::selectedProjectIDChanged, &AppStore::scanningProjectChanged,
              &AppStore::scanFeedbackChanged, &AppStore::isRestoringChanged})
            connect(m_store, signal, this, &AutoShelfView::refresh);
    }
    refresh();
}

// Reads the selected project and the store's scan, restore and feedback state. It then sets the
// card's controls from them and hands the suggestion list to rebuildRows.
void AutoShelfView::refresh()
{
    const Project *project = m_store ? m_store->selectedProject() : nullptr;
    // With no selected project, this only clears the project ID and disables scanning. The switch,
    // rows and feedback keep what they last showed.
    if (!project) {
        m_projectID.reset();
        m_scan->setEnabled(false);
        return;
    }
    // Selecting a different project collapses the list. Refreshing the same project keeps the
    // user's expand choice.
    if (m_projectID != project->id)
        m_showAll = false;
    m_projectID = project->id;

    const bool scanning = m_store->scanningProject().has_value();
    const std::optional<QUuid> active = m_store->activeID();
    // The busy bar appears only when the running scan belongs to this project.
    m_scanning->setVisible(m_store->scanningProject() == project->id);
    // Scanning needs a learning object, no scan running for any project, and no restore in
    // progress. The active project, if any, must also be this one. For example, with project A
    // active and B selected, B's button is disabled.
    m_scan->setEnabled(m_learning && !scanning && !m_store->isRestoring() && (!active || *active == project->id));

    // The switch is unchecked when the project has no continuity.
    m_switch->setChecked(project->continuity && project->continuity->learning);

    const std::vector<Suggestion> pending =
        project->continuity ? project->continuity->suggestions : std::vector<Suggestion>();
    rebuildRows(pending, project->id);

    QString feedback;
    // Feedback appears only when the store holds an entry for this project. With no pending
    // suggestions, " · No pending suggestions" is appended to that text. The label hides whenever
    // the resulting text is empty.
    if (const auto it = m_store->scanFeedback().find(project->id); it != m_store->scanFeedback().end()) {
        feedback = it->second;
        if (pending.empty())
            feedback += QStringLiteral(" · No pending suggestions");
    }
    m_feedback->setText(feedback);
    m_feedback->setVisible(!feedback.isEmpty());
}

// Shows the list only when there is at least one suggestion. Collapsed, it keeps the first
// collapsedCount suggestions. It then rebuilds the row widgets only if the project or the shown
// slice differs from m_shownRows.
void AutoShelfView::rebuildRows(const std::vector<Suggestion> &pending, QUuid projectID)
{
    const int total = int(pending.size());
    m_list->setVisible(total > 0);
    // For example, five suggestions collapsed give three rows and "Show all 5 suggestions".
    // Expanded, they give five rows and "Show fewer". Three or fewer suggestions hide the button.
    m_showAllButton->setVisible(total > collapsedCount);
    m_showAllButton->setText(m_showAll ? QStringLiteral("Show fewer")
                                       : QStringLiteral("Show all %1 suggestions").arg(total));
    // The button's text width changes with its label, so the layout is asked to recompute its
    // size.
    m_showAllButton->updateGeometry();

    std::vector<Suggestion> shown = pending;
    if (!m_showAll && total > collapsedCount)
        shown.resize(collapsedCount);
    // The same project with an equal slice returns early. The existing row widgets and their
    // connected buttons then stay alive.
    if (m_shownRows && m_shownRows->first == projectID && m_shownRows->second == shown)
        return;
    // takeAt(0) is repeated until it returns null, which empties the layout from the front. The
    // layout holds only the row widgets added below.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // Later: a row's own button may be the one whose click brought us here.
        item->widget()->hide();
        item->widget()->deleteLater();
        // This frees only the layout's item. The widget itself is left to deleteLater.
        delete item;
    }
    for (const Suggestion &suggestion : shown)
        m_rows->addWidget(makeRow(suggestion, projectID));
    // Records what the rows now show, for the comparison on the next rebuild.
    m_shownRows.emplace(projectID, std::move(shown));
}

// Builds one row: a symbol, the eliding title over the reason, and Add and Dismiss buttons. The
// row's tooltip carries the suggestion's value.
QWidget *AutoShelfView::makeRow(const Suggestion &suggestion, QUuid projectID)
{
    auto *row = new QWidget;
    row->setToolTip(suggestion.value);

    auto *title = new Eliding<QLabel>(suggestion.title);
    title->setObjectName(QString::fromLatin1(titleName));
    title->setTextFormat(Qt::PlainText);
    title->setFont(DesignSystem::font(TextStyle::body, QFont::Medium));
    // An ignored horizontal policy keeps a long title or reason from widening the card. The
    // eliding labels shorten the text instead.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *reason = new Eliding<ToneLabel>(suggestion.reason);
    reason->setObjectName(QString::fromLatin1(reasonName));
    reason->setTextFormat(Qt::PlainText);
    reason->setFont(DesignSystem::font(TextStyle::caption));
    reason->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(reason);

    auto *add = new BorderedButton(QStringLiteral("Add"));
    add->setObjectName(QString::fromLatin1(addName));
    auto *dismiss = new BorderedButton(QStringLiteral("Dismiss"));
    dismiss->setObjectName(QString::fromLatin1(dismissName));
    // decide produces one click handler per decision. Each handler captures the suggestion and
    // project ID by value, so a click still has them after the cached rows change. It checks the
    // learning object at click time.
    const auto decide = [this, suggestion, projectID](ShelfLearning::Decision decision) {
        return [this, suggestion, projectID, decision] {
            if (m_learning)
                m_learning->review(suggestion, projectID, decision);
        };
    };
    connect(add, &QPushButton::clicked, this, decide(ShelfLearning::Decision::accept));
    connect(dismiss, &QPushButton::clicked, this, decide(ShelfLearning::Decision::dismiss));

    // Tab suggestions get the "safari" symbol, and every other kind gets "folder".
    const QString symbol =
        suggestion.kind == Suggestion::Kind::tab ? QStringLiteral("safari") : QStringLiteral("folder");
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new SymbolGlyph(symbol, 16), 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    layout->addWidget(add, 0, Qt::AlignVCenter);
    layout->addWidget(dismiss, 0, Qt::AlignVCenter);
    return row;
}

// Returns the row widgets in layout order. Because takeAt removes old rows at once, this never
// includes rows that are still waiting for deleteLater.
QList<QWidget *> AutoShelfView::rows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_rows->count(); ++i)
        rows.append(m_rows->itemAt(i)->widget());
    return rows;
}

QLabel *AutoShelfView::rowTitle(QWidget *row)
{
    // findChild searches the row's descendants by object name. It returns null if the row has no
    // such part.
    return row->findChild<QLabel *>(QString::fromLatin1(titleName));
}

QLabel *AutoShelfView::rowReason(QWidget *row)
{
    return row->findChild<QLabel *>(QString::fromLatin1(reasonName));
}

QPushButton *AutoShelfView::rowAdd(QWidget *row)
{
    return row->findChild<QPushButton *>(QString::fromLatin1(addName));
}

QPushButton *AutoShelfView::rowDismiss(QWidget *row)
{
    return row->findChild<QPushButton *>(QString::fromLatin1(dismissName));
}
