/*
 * Lists the selected project's missing folders and opens a dialog to reconnect one of them.
 * RepairShelfView recomputes the list from the store on project, folder and selection changes, on
 * application activation and when the mount table changes, read every five seconds; while an
 * ancestor is hidden it marks itself stale and waits for catchUp. Rows live in a CardGrid that
 * builds them only as they scroll into view, tied to whichever scroll area currently holds the
 * view. Each row's button opens a ReconnectView, which asks for a new location, previews a
 * FolderRepair plan for it and applies that plan on Reconnect.
 */
#include "ui/repair/RepairShelfView.h"

#include "history/DocumentHistory.h"
#include "store/AppStore.h"
#include "ui/collections/CardGrid.h"
#include "ui/main/QtUserPrompts.h"
#include "ui/overview/OverviewBlocks.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Divider.h"
#include "ui/widgets/Eliding.h"
#include "ui/widgets/ToneLabel.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

namespace {

// Returns an empty string on cancel or with nothing selected, which callers treat as no choice.
QString chooseWithDialog(QWidget *parent)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Review Location"));
    PromptWindows::attach(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QByteArray mountTable()
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    // At most 256 KiB are read; a table that cannot be opened yields an empty array, which then
    // compares equal on every poll and never triggers a refresh.
    return mounts.open(QIODevice::ReadOnly) ? mounts.read(256 * 1024) : QByteArray();
}

// One missing folder: its name and saved path, and the button that reconnects it.
class MissingFolderRow final : public QWidget {
public:
    // A row starts with no folder; the grid reuses rows and binds a folder through setFolder.
    MissingFolderRow()
        : m_name(new Eliding<QLabel>), m_path(new Eliding<ToneLabel>),
          m_button(new QPushButton(QStringLiteral("Reconnect Folder…")))
    {
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        auto *glyph = new SymbolGlyph(QStringLiteral("externaldrive.badge.exclamationmark"), 16);
        glyph->setSystemColor(DesignSystem::SystemColor::orange);
        line->addWidget(glyph);
        auto *text = new QVBoxLayout;
        text->setSpacing(1);
        m_name->setFont(DesignSystem::font(TextStyle::callout, QFont::Medium));
        m_name->setTextFormat(Qt::PlainText);
        text->addWidget(m_name);
        m_path->setFont(DesignSystem::font(TextStyle::caption));
        m_path->setTextFormat(Qt::PlainText);
        text->addWidget(m_path);
        line->addLayout(text, 1);
        m_button->setAutoDefault(false);
        line->addWidget(m_button);
    }

    void setFolder(const FolderItem &folder)
    {
        // The folder is kept with the row so that a button press opens whichever folder is bound
        // at that moment.
        m_folder = folder;
        m_name->setText(folder.name);
        m_path->setText(folder.path);
    }
    const FolderItem &folder() const { return m_folder; }
    QPushButton *button() const { return m_button; }

private:
    FolderItem m_folder;
    Eliding<QLabel> *m_name;
    Eliding<ToneLabel> *m_path;
    QPushButton *m_button;
};

} // namespace

// The chooser starts as the directory dialog above; the folder passed in is a copy taken when the
// sheet opens.
ReconnectView::ReconnectView(AppStore *store, QUuid projectID, FolderItem folder, QWidget *parent)
    : QDialog(parent), m_store(store), m_projectID(projectID), m_folder(std::move(folder)), m_chooser(chooseWithDialog),
      m_choose(new QPushButton), m_reconnect(DesignSystem::prominentButton(QStringLiteral("Reconnect"))),
      m_message(new QLabel),
      m_hint(
          new ToneLabel(QStringLiteral("Choose the folder where this project now lives to preview its saved paths."))),
      m_count(new QLabel), m_changes(new QFrame), m_changeRows(new QVBoxLayout(m_changes)),
      m_caption(
          new ToneLabel(QStringLiteral("Reconnect updates the saved paths shown above. Files on disk stay in place.")))
{
    setObjectName(QStringLiteral("reconnect"));
    setWindowTitle(QStringLiteral("Repair This Shelf"));
    setMinimumWidth(520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->addWidget(new SymbolGlyph(QStringLiteral("folder.badge.gearshape"), 20));
    auto *title = new QLabel(QStringLiteral("Repair This Shelf"));
    title->setFont(DesignSystem::font(TextStyle::headline));
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);
    auto *path = new ToneLabel(m_folder.path);
    path->setFont(DesignSystem::font(TextStyle::callout));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setTextFormat(Qt::PlainText);
    column->addWidget(path);
    auto *chooseRow = new QHBoxLayout;
    m_choose->setAutoDefault(false);
    chooseRow->addWidget(m_choose);
    chooseRow->addStretch(1);
    column->addLayout(chooseRow);
    column->addWidget(new Divider);

    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    m_count->setFont(DesignSystem::font(TextStyle::headline));
    column->addWidget(m_count);
    static_cast<QFrame *>(m_changes)->setFrameShape(QFrame::StyledPanel);
    m_changeRows->setContentsMargins(10, 6, 10, 6);
    column->addWidget(m_changes);
    m_caption->setFont(DesignSystem::font(TextStyle::caption));
    m_caption->setWordWrap(true);
    column->addWidget(m_caption);
    m_message->setWordWrap(true);
    QPalette orange = m_message->palette();
    // Error messages are drawn in the system orange taken from the dialog's palette.
    orange.setColor(QPalette::WindowText, DesignSystem::systemColor(DesignSystem::SystemColor::orange, palette()));
    m_message->setPalette(orange);
    column->addWidget(m_message);
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_reconnect);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_choose, &QPushButton::clicked, this, [this] {
        // No chooser, or a cancelled dialog, gives an empty string and leaves the current plan and
        // message as they are.
        const QString chosen = m_chooser ? m_chooser(this) : QString();
        if (!chosen.isEmpty()) // cancelling changes nothing
            choose(chosen);
    });
    connect(m_reconnect, &QPushButton::clicked, this, &ReconnectView::reconnect);
    // A restore starting or ending enables or disables Reconnect.
    if (m_store)
        connect(m_store, &AppStore::isRestoringChanged, this, &ReconnectView::refresh);
    refresh();
}

void ReconnectView::choose(const QString &destination)
{
    if (!m_store)
        return;
    const Project *project = m_store->project(m_projectID);
    // The project may have been removed since the sheet opened; the plan is then dropped and the
    // changed message shown.
    if (!project) {
        m_plan.reset();
        m_message->setText(FolderRepair::changedMessage());
    } else {
        // The folder as saved now, in case it was edited since the sheet opened.
        const auto folder = std::find_if(project->folders.begin(), project->folders.end(),
                                         [&](const FolderItem &f) { return f.id == m_folder.id; });
        // With the folder removed from the project, the copy taken at opening is used; plan yields
        // either a repair plan or a message to show.
        const auto outcome =
            FolderRepair::plan(*project, folder == project->folders.end() ? m_folder : *folder, destination);
        if (const FolderRepair *plan = std::get_if<FolderRepair>(&outcome)) {
            m_plan = *plan;
            m_message->clear();
        } else {
            m_plan.reset();
            m_message->setText(std::get<QString>(outcome));
        }
    }
    refresh();
}

void ReconnectView::reconnect()
{
    // Without a plan the Reconnect button is disabled, so this only guards a stray call.
    if (!m_plan || !m_store)
        return;
    // The history object is looked up among the store's children and may be absent, so the
    // callback checks it.
    DocumentHistory *history = m_store->findChild<DocumentHistory *>();
    try {
        FolderRepair::reconnect(*m_store, *m_plan, nullptr, [history] {
            if (history)
                history->forgetShelfSession();
        });
        // The sheet closes only when reconnect returns; a UserFacingError keeps it open with the
        // message, and the plan is dropped so a location must be chosen again.
        accept();
    } catch (const UserFacingError &error) {
        m_message->setText(error.description());
        m_plan.reset();
        refresh();
    }
}

void ReconnectView::refresh()
{
    m_choose->setText(m_plan ? QStringLiteral("Choose Another Folder…") : QStringLiteral("Choose New Location…"));
    // Reconnect needs a plan, a store and no restore in progress.
    m_reconnect->setEnabled(m_plan && m_store && !m_store->isRestoring());
    m_hint->setVisible(!m_plan);
    m_count->setVisible(bool(m_plan));
    m_changes->setVisible(bool(m_plan));
    m_caption->setVisible(bool(m_plan));
    m_message->setVisible(!m_message->text().isEmpty());
    // Every refresh empties the change list and deletes its row widgets, then rebuilds them from
    // the plan.
    while (QLayoutItem *item = m_changeRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_plan)
        return;
    // Only document changes that were found count: a plan with two found documents, one missing
    // document and one folder reads "2 saved documents found", and exactly one found reads "1
    // saved document found".
    const auto found = std::count_if(m_plan->changes.begin(), m_plan->changes.end(), [](const FolderRepair::Change &c) {
        return c.kind == FolderRepair::Kind::document && c.available;
    });
    m_count->setText(
        QStringLiteral("%1 saved document%2 found").arg(found).arg(found == 1 ? QString() : QStringLiteral("s")));
    for (const FolderRepair::Change &change : m_plan->changes) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        // Any kind other than folder or document gets the terminal glyph.
        const QString symbol = change.kind == FolderRepair::Kind::folder     ? QStringLiteral("folder")
                               : change.kind == FolderRepair::Kind::document ? QStringLiteral("doc")
                                                                             : QStringLiteral("terminal");
        line->addWidget(new SymbolGlyph(symbol, 15), 0, Qt::AlignTop);
        auto *text = new QVBoxLayout;
        text->setSpacing(1);
        auto *name = new QLabel(change.name);
        name->setTextFormat(Qt::PlainText);
        text->addWidget(name);
        auto *path = new ToneLabel(change.newPath);
        path->setTextFormat(Qt::PlainText);
        path->setFont(DesignSystem::font(TextStyle::caption));
        text->addWidget(path);
        line->addLayout(text, 1);
        auto *status = new QLabel(change.available ? QStringLiteral("Found") : QStringLiteral("Still missing"));
        status->setObjectName(QStringLiteral("status"));
        QPalette tone = status->palette();
        // Found items use the secondary text colour and missing ones orange.
        tone.setColor(QPalette::WindowText,
                      change.available ? DesignSystem::secondaryColor(palette())
                                       : DesignSystem::systemColor(DesignSystem::SystemColor::orange, palette()));
        status->setPalette(tone);
        line->addWidget(status);
        m_changeRows->addWidget(row);
    }
}

RepairShelfView::RepairShelfView(AppStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_grid(new CardGrid(0, rowSpacing))
{
    setObjectName(QStringLiteral("repairShelf"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    // A row for each missing folder, built as it scrolls into view: a moved disk can take
    // thousands of saved folders with it.
    m_grid->create = [this](int) {
        // The lambda reads the row's folder at click time, so a reused row opens the folder now
        // bound to it.
        auto *row = new MissingFolderRow;
        connect(row->button(), &QPushButton::clicked, this, [this, row] { openReconnect(row->folder()); });
        return row;
    };
    m_grid->bind = [this](QWidget *row, int index) {
        // An index past the list leaves the row with whatever folder it held before.
        if (size_t(index) < m_missing.size())
            static_cast<MissingFolderRow *>(row)->setFolder(m_missing[size_t(index)]);
    };
    if (m_store) {
        connect(m_store, &AppStore::projectsReplaced, this, &RepairShelfView::follow);
        // Only the folders: checking each on disk is not done again for a keystroke elsewhere.
        connect(m_store, &AppStore::projectChanged, this, [this](QUuid id, AppStore::Parts parts) {
            // Only folder changes to the selected project lead to a follow.
            if (parts & AppStore::Part::folders && id == m_store->selectedProjectID())
                follow();
        });
        connect(m_store, &AppStore::selectedProjectIDChanged, this, &RepairShelfView::follow);
    }
    // Returning to the application refreshes directly, as folders may have come back while it was
    // in the background.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh();
    });
    // A disk that comes back (or goes) changes which folders are missing without any other event.
    m_mounts = mountTable();
    // The first snapshot is taken just before this, so the first tick compares against it; only a
    // byte difference in the table refreshes.
    m_mountWatch.setInterval(5000);
    connect(&m_mountWatch, &QTimer::timeout, this, [this] {
        QByteArray now = mountTable();
        if (now != m_mounts) {
            m_mounts = std::move(now);
            refresh();
        }
    });
    m_mountWatch.start();
    refresh();
}

void RepairShelfView::follow()
{
    // Its own visibility says only whether anything is missing; what counts is the screen around it.
    for (const QWidget *widget = parentWidget(); widget; widget = widget->parentWidget()) {
        // An ancestor hidden by an explicit hide means the view is off screen, so the disk checks
        // are skipped and catchUp does them later; an ancestor that was never shown or hidden does
        // not stop the refresh.
        if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            m_stale = true;
            return;
        }
    }
    refresh();
}

// On reparenting the scroll area is looked up again so that rows are built for the new viewport
// before the view shows.
bool RepairShelfView::event(QEvent *event)
{
    // Before the view shows: the grid builds rows for what its viewport shows, else for all.
    if (event->type() == QEvent::ParentChange)
        followScrollArea();
    return QWidget::event(event);
}

void RepairShelfView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followScrollArea();
}

void RepairShelfView::followScrollArea()
{
    // The view moves between screens: rows are built for whichever scroll area holds it now.
    QScrollArea *area = nullptr;
    // The nearest enclosing scroll area is used.
    for (QWidget *widget = parentWidget(); widget && !area; widget = widget->parentWidget())
        area = qobject_cast<QScrollArea *>(widget);
    // The same area as before needs nothing, which also avoids a second connection to its scroll
    // bar.
    if (area == m_area)
        return;
    // The old scroll bar must stop driving the grid, or scrolling another screen would build rows
    // here.
    if (m_area)
        disconnect(m_area->verticalScrollBar(), nullptr, m_grid, nullptr);
    m_area = area;
    // With no scroll area the grid gets no viewport.
    m_grid->setViewport(area ? area->viewport() : nullptr);
    if (area)
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, m_grid, &CardGrid::materialize);
    resizePage();
    // Rows are built after the page has been told to resize, for the new viewport.
    m_grid->materialize();
}

void RepairShelfView::resizePage()
{
    // A scroll area sizes its page again only when told the page's own geometry changed.
    if (m_area && m_area->widget())
        m_area->widget()->updateGeometry();
}

void RepairShelfView::catchUp()
{
    // catchUp refreshes only when a follow was skipped while hidden.
    if (m_stale)
        refresh();
}

void RepairShelfView::refresh()
{
    m_stale = false;
    std::vector<FolderItem> missing;
    // The project id is recorded even when the list turns out unchanged, since openReconnect uses
    // it.
    m_projectID = m_store ? m_store->selectedProjectID() : std::nullopt;
    if (const Project *project = m_store ? m_store->selectedProject() : nullptr)
        missing = FolderRepair::missingFolders(*project);
    // An unchanged list leaves the grid, the visibility and the signal alone.
    if (missing == m_missing)
        return;
    const bool hadAny = !m_missing.empty();
    m_missing = std::move(missing);
    std::vector<QUuid> keys;
    keys.reserve(m_missing.size());
    for (const FolderItem &folder : m_missing)
        keys.push_back(folder.id);
    // The row height is measured once, with the first missing folder, and kept for all later
    // lists.
    if (!m_missing.empty() && !m_rowHeight) {
        // Every row is as tall as any other: one measured row gives the slot of all.
        MissingFolderRow sample;
        sample.setFolder(m_missing.front());
        m_rowHeight = sample.sizeHint().height();
        m_grid->setSlotHeight(*m_rowHeight);
    }
    // With nothing missing the view hides and keeps its rows for the next project that needs them.
    if (!m_missing.empty()) {
        // With nothing missing the keys are not replaced, so the grid keeps its rows while the
        // view is hidden.
        m_grid->setKeys(std::move(keys));
        // One column: the height does not depend on the width, and the card around must not squeeze it.
        m_grid->setFixedHeight(m_grid->heightForWidth(0));
        // The grid's fixed height just changed, so the page around it must be sized again.
        resizePage();
    }
    setVisible(!m_missing.empty());
    // The signal fires only when the list goes from empty to non-empty or back: three missing then
    // five emits nothing, none then two emits true, two then none emits false.
    if (hadAny != !m_missing.empty())
        emit missingChanged(!m_missing.empty());
}

ReconnectView *RepairShelfView::openReconnect(const FolderItem &folder)
{
    // With no selected project recorded by the last refresh there is nothing to reconnect and no
    // sheet opens.
    if (!m_store || !m_projectID)
        return nullptr;
    // The sheet belongs to this view's top-level window, deletes itself when closed, and open
    // returns at once with the sheet still showing.
    auto *sheet = new ReconnectView(m_store, *m_projectID, folder, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    PromptWindows::attach(sheet);
    sheet->open();
    return sheet;
}
