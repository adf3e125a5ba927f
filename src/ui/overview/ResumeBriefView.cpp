/*
 * Shows the selected project's saved checkpoint (date, focus, last action) and the changes since
 * then. The changes come from comparing a freshly captured checkpoint with the stored one. refresh
 * updates the quick fields every time. It starts a new background capture only when the RefreshKey
 * differs from the last one, and m_generation drops results from captures that were superseded.
 * While the card or any ancestor is explicitly hidden, store signals only set m_stale, and
 * showEvent refreshes. showComparison rebuilds the change rows from m_changes and shows the
 * progress bar, the list or the match line according to m_loading.
 */
#include "ui/overview/ResumeBriefView.h"

#include "continuity/Checkpoints.h"
#include "store/AppStore.h"
#include "ui/overview/OverviewBlocks.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/ToneLabel.h"

#include <QCoroCore>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

namespace {

// Formats a date and time as "d MMM yyyy, " plus the locale's short time with any ":ss" removed;
// for example, a short format "h:mm:ss" becomes "h:mm".
QString abbreviatedDateTime(Timestamp timestamp)
{
    const QLocale locale;
    const QDateTime local = Time::toDateTime(timestamp).toLocalTime();
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss"));
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), timeFormat);
}

// Everything the comparison depends on: the id, the checkpoint date, the active flag, the last
// action, whether a restore is running, and the links, folders and documents. Any difference
// starts a new capture.
ResumeBriefView::RefreshKey keyOf(const Project &project, bool busy)
{
    ResumeBriefView::RefreshKey key;
    key.id = project.id;
    if (project.continuity) {
        if (project.continuity->checkpoint)
            key.baseline = project.continuity->checkpoint->date;
        key.active = project.continuity->active;
        key.lastAction = project.continuity->lastAction;
    }
    key.busy = busy;
    key.links = project.links;
    key.folders = project.folders;
    key.docs = project.documents;
    return key;
}

// Puts a top-aligned glyph beside a label that takes the rest of the width, in the given row or in
// a new one.
QWidget *symbolRow(const QString &symbol, int size, QLabel *label, QWidget *row = nullptr)
{
    if (!row)
        row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SymbolGlyph(symbol, size), 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

// The capture defaults to the background checkpoint capture; setCapture replaces it.
ResumeBriefView::ResumeBriefView(AppStore *store, QWidget *parent)
    : Card(18, nullptr, parent), m_store(store), m_capture(&Checkpoints::captureInBackground),
      m_title(new QLabel(QStringLiteral("Resume Brief"))), m_date(new ToneLabel),
      m_pauseHint(new ToneLabel(
          QStringLiteral("Pause this project to save your focus note, last action, and a baseline for changes."))),
      m_saved(new QWidget), m_focus(new QLabel), m_lastActionRow(new QWidget), m_lastAction(new ToneLabel),
      m_progress(new QProgressBar), m_changeList(new QWidget), m_changeRows(new QVBoxLayout(m_changeList)),
      m_match(new ToneLabel(
          QStringLiteral("Saved tabs, folders, pinned documents and Git references match your checkpoint."))),
      m_feedback(new ToneLabel)
{
    m_title->setFont(DesignSystem::font(TextStyle::title3, QFont::DemiBold));
    m_date->setFont(DesignSystem::font(TextStyle::caption));
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    header->addWidget(new SymbolGlyph(QStringLiteral("bookmark.circle.fill"), 20), 0, Qt::AlignVCenter);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_date, 0, Qt::AlignVCenter);

    for (QLabel *label : {static_cast<QLabel *>(m_pauseHint), m_focus, m_lastAction, static_cast<QLabel *>(m_match),
                          static_cast<QLabel *>(m_feedback)}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    m_focus->setFont(DesignSystem::font(TextStyle::headline));
    m_feedback->setFont(DesignSystem::font(TextStyle::caption));
    m_feedback->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A busy bar: how long git takes is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumSize(120, 6);
    m_changeRows->setContentsMargins(0, 0, 0, 0);
    m_changeRows->setSpacing(6);

    symbolRow(QStringLiteral("clock"), 14, m_lastAction, m_lastActionRow);
    auto *saved = new QVBoxLayout(m_saved);
    saved->setContentsMargins(0, 0, 0, 0);
    saved->setSpacing(8);
    saved->addWidget(m_focus);
    saved->addWidget(m_lastActionRow);
    saved->addWidget(m_progress);
    saved->addWidget(m_changeList);
    saved->addWidget(m_match);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addLayout(header);
    column->addWidget(m_pauseHint);
    column->addWidget(m_saved);
    column->addWidget(m_feedback);
    setContent(content);

    if (m_store) {
        // Either refreshes now or waits for showEvent, by the same put-aside rule as the overview.
        const auto follow = [this] {
            if (isPutAside())
                m_stale = true;
            else
                refresh();
        };
        connect(m_store, &AppStore::projectsReplaced, this, follow);
        // What the comparison reads: the saved state, and the items it is compared with.
        const AppStore::Parts compared =
            AppStore::Part::continuity | AppStore::Part::links | AppStore::Part::folders | AppStore::Part::documents;
        connect(m_store, &AppStore::projectChanged, this, [this, follow, compared](QUuid id, AppStore::Parts parts) {
            if (parts & compared && id == m_store->selectedProjectID())
                follow();
        });
        connect(m_store, &AppStore::selectedProjectIDChanged, this, follow);
        // Whether a restore is running is part of the key, so the end of a restore starts a new
        // comparison.
        connect(m_store, &AppStore::isRestoringChanged, this, follow);
        connect(m_store, &AppStore::sessionFeedbackChanged, this, follow);
    }
    refresh();
}

void ResumeBriefView::setCapture(Capture capture)
{
    m_capture = std::move(capture);
}

// While the list is hidden (loading, or no changes), no lines are reported.
QStringList ResumeBriefView::changeLines() const
{
    return m_changeList->isHidden() ? QStringList() : m_changes;
}

// Walks up through the ancestors, because the section stack hides the overview rather than this
// card.
bool ResumeBriefView::isPutAside() const
{
    // Hidden by whoever holds it (the section stack hides the overview): wait until shown. A view
    // never shown at all still follows the store, so it is current the moment it appears.
    for (const QWidget *widget = this; widget; widget = widget->parentWidget()) {
        if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
    }
    return false;
}

void ResumeBriefView::showEvent(QShowEvent *event)
{
    Card::showEvent(event);
    if (m_stale) {
        m_stale = false;
        refresh();
    }
}

void ResumeBriefView::refresh()
{
    const Project *project = m_store ? m_store->selectedProject() : nullptr;
    // Bumping the generation drops the result of any capture still running.
    if (!project) {
        m_key.reset();
        ++m_generation;
        return;
    }
    const std::optional<Checkpoint> &checkpoint =
        project->continuity ? project->continuity->checkpoint : std::optional<Checkpoint>();
    m_date->setText(checkpoint ? abbreviatedDateTime(checkpoint->date) : QString());
    m_date->setVisible(checkpoint.has_value());
    m_pauseHint->setVisible(!checkpoint);
    m_saved->setVisible(checkpoint.has_value());
    if (checkpoint) {
        m_focus->setText(checkpoint->focus);
        m_focus->setVisible(!checkpoint->focus.isEmpty());
        m_lastAction->setText(checkpoint->lastAction.value_or(QString()));
        m_lastActionRow->setVisible(checkpoint->lastAction.has_value());
    }
    refreshFeedback();

    // The quick fields above are always updated; the costly comparison runs only when the key
    // changed.
    RefreshKey key = keyOf(*project, m_store->isRestoring());
    if (m_key == key)
        return;
    m_key = std::move(key);
    startComparison(*project);
}

void ResumeBriefView::refreshFeedback()
{
    // The resume card above shows the same line; here it belongs to the saved state, so only with one.
    QString text;
    const Project *project = m_store->selectedProject();
    if (project && project->continuity && project->continuity->checkpoint) {
        const auto it = m_store->sessionFeedback().find(project->id);
        if (it != m_store->sessionFeedback().end())
            text = it->second;
    }
    // The label is set again only when its text differs.
    if (m_feedback->text() != text)
        m_feedback->setText(text);
    m_feedback->setVisible(!text.isEmpty());
}

void ResumeBriefView::startComparison(const Project &project)
{
    // The generation is taken first, so a callback from an earlier capture no longer matches and
    // is dropped.
    const quint64 generation = ++m_generation;
    m_changes.clear();
    const std::optional<Checkpoint> stored =
        project.continuity ? project.continuity->checkpoint : std::optional<Checkpoint>();
    // Loading only with a checkpoint. Without one, showComparison hides the bar and the list and
    // shows the match line, but m_saved is hidden, so nothing appears.
    m_loading = stored.has_value();
    showComparison();
    if (!stored)
        return;
    // Counts the captures started.
    ++m_started;
    // The context drops the result when this view is gone; the generation drops a superseded one.
    QCoro::connect(m_capture(project), this, [this, generation, stored = *stored](const Checkpoint &current) {
        if (generation != m_generation)
            return;
        // Compares the fresh capture with the stored checkpoint captured by value when the
        // comparison started.
        m_changes = Checkpoints::changes(current, stored);
        m_loading = false;
        showComparison();
        // Emitted after the rows are shown.
        emit comparisonFinished();
    });
}

void ResumeBriefView::showComparison()
{
    // Each call deletes every old row before adding one row per line in m_changes.
    while (QLayoutItem *item = m_changeRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &line : std::as_const(m_changes)) {
        auto *label = new QLabel(line);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(DesignSystem::font(TextStyle::callout));
        m_changeRows->addWidget(symbolRow(QStringLiteral("arrow.triangle.branch"), 14, label));
    }
    // Loading shows only the bar. When done, the list shows if there are changes, and the match
    // line if there are none.
    m_progress->setVisible(m_loading);
    m_changeList->setVisible(!m_loading && !m_changes.isEmpty());
    m_match->setVisible(!m_loading && m_changes.isEmpty());
}
