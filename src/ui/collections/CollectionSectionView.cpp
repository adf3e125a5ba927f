/*
 * Shows one kind of saved item of the selected project as a grid of cards, with a heading, a
 * capture card for folders and links, and an empty panel when the list is empty. refresh copies
 * the selected project into m_project and gives the grid the item ids in list order. The grid
 * builds cards through create and fills them through bind, which calls describe on that copy. Card
 * signals carry an item id that is looked up in the copy, while edits go to the store through
 * updateProject, and store signals lead back to requestRefresh. For commands, the job table feeds
 * the badge, and removing or reopening a running job first asks through a single window-modal
 * prompt.
 */
#include "ui/collections/CollectionSectionView.h"

#include "base/Errors.h"
#include "jobs/JobNotices.h"
#include "jobs/ManagedJobs.h"
#include "model/ProjectRecords.h"
#include "ports/SpotReaderHost.h"
#include "ports/Workspace.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/collections/CaptureSuggestionCard.h"
#include "ui/collections/CardGrid.h"
#include "ui/main/QtUserPrompts.h"
#include "ui/widgets/Card.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/EmptyShelfView.h"
#include "ui/widgets/SectionTitle.h"
#include <QPushButton>

#include <QFileInfo>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Heading for each kind; lower-cased it also names the empty view, so a link section shows "No
// browser tabs yet".
QString headingFor(AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
        return QStringLiteral("Folders");
    case AddItemKind::link:
        return QStringLiteral("Browser Tabs");
    case AddItemKind::command:
        return QStringLiteral("Commands");
    case AddItemKind::document:
        return QStringLiteral("Documents");
    }
    // Reached only if kind holds a value that none of the cases name.
    return {};
}

QString emptyMessage(AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
        return QStringLiteral("Keep the folders you reach for with this project in one place.");
    case AddItemKind::link:
        return QStringLiteral("Save reference pages and tools, then reopen them together when you resume.");
    case AddItemKind::command:
        return QStringLiteral("Build a command deck for servers, builds, tests, and other repeatable work.");
    case AddItemKind::document:
        return QStringLiteral("Pin the files that matter so they never get buried in Recent Items.");
    }
    return {};
}

// Singular only for exactly one: 0 gives "0 saved items", 1 gives "1 saved item", 3 gives "3 saved
// items".
QString countText(size_t count)
{
    return count == 1 ? QStringLiteral("1 saved item") : QStringLiteral("%1 saved items").arg(count);
}

QString linkBadge(const LinkItem &link)
{
    if (!link.opensOnResume())
        return QStringLiteral("Manual");
    const QUrl url(link.url, QUrl::StrictMode);
    QString host = url.isValid() ? url.host(QUrl::FullyEncoded) : QString();
    host.remove(QStringLiteral("www."));
    return host.isEmpty() ? QStringLiteral("LINK") : host;
}

// Checks the disk each time a card is described, so the badge is as fresh as the last describe.
QString presenceBadge(const QString &path)
{
    return QFileInfo::exists(path) ? QStringLiteral("READY") : QStringLiteral("MISSING");
}

// Without a saved spot the subtitle is the path; with one it is the spot's position label,
// followed by " · " and the note when the note isn't empty.
QString documentSubtitle(const DocumentItem &document)
{
    if (!document.spot)
        return document.path;
    QString text = document.spot->position.label();
    if (!document.spot->note.isEmpty())
        text += QStringLiteral(" · ") + document.spot->note;
    return text;
}

// Linear search by id. The returned pointer points into the given vector, so it stays valid only
// while that vector is unchanged.
template <class Item> const Item *findById(const std::vector<Item> &items, const QUuid &id)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const Item &item) { return item.id == id; });
    return it == items.end() ? nullptr : &*it;
}

} // namespace

// The title's add action and the empty view's button share one lambda, so both emit
// addItemRequested with this view's kind.
CollectionSectionView::CollectionSectionView(AppStore *store, SessionController *session, AddItemKind kind,
                                             QWidget *parent)
    : SectionPage(maximumWidth, 18, parent), m_store(store), m_session(session), m_kind(kind),
      m_title(new SectionTitle(headingFor(kind))), m_grid(new CardGrid(minimumCardWidth, gridSpacing)),
      m_emptyPanel(new Card(0)), m_empty(nullptr)
{
    const QString addTitle = QStringLiteral("Add ") + AddItemKinds::title(kind);
    const auto requestAdd = [this] { emit addItemRequested(m_kind); };
    m_title->setAction(addTitle, requestAdd);
    column()->addWidget(m_title);

    // Only folders and links get a capture card; for the other kinds m_suggestion stays null, and
    // later code checks for that.
    if (kind == AddItemKind::folder) {
        m_suggestion = new CaptureSuggestionCard(
            QStringLiteral("macwindow.on.rectangle"), QStringLiteral("Use what’s already open"),
            QStringLiteral("Add every open file manager window to this shelf in one step."),
            QStringLiteral("Capture Folder Windows"), [this] {
                // m_store is a QPointer, so the store is checked again at click time rather than
                // at construction.
                if (m_store)
                    m_store->actions().captureOpenFolders();
            });
    } else if (kind == AddItemKind::link) {
        m_suggestion = new CaptureSuggestionCard(
            QStringLiteral("safari.fill"), QStringLiteral("Bring in your open browser session"),
            QStringLiteral("Capture the tabs open in your browser, then restore them with this project."),
            QStringLiteral("Capture Open Tabs"), [this] {
                if (m_store)
                    m_store->actions().captureOpenBrowserTabs();
            });
    }
    if (m_suggestion)
        column()->addWidget(m_suggestion);

    m_empty =
        new EmptyShelfView(AddItemKinds::symbol(kind), QStringLiteral("No %1 yet").arg(headingFor(kind).toLower()),
                           emptyMessage(kind), addTitle, requestAdd);
    m_emptyPanel->setContent(m_empty);
    // Hidden until refresh finds an empty list.
    m_emptyPanel->hide();
    column()->addWidget(m_emptyPanel);

    // Every card has the same height, which is measured once by ResourceCard::standardHeight.
    m_grid->setSlotHeight(ResourceCard::standardHeight());
    m_grid->setViewport(scrollArea()->viewport());
    // The widget that comes before the cards in focus order: the capture button when there is one,
    // otherwise the title's action button.
    m_grid->setFocusPredecessor(m_suggestion ? static_cast<QWidget *>(m_suggestion->button())
                                             : m_title->actionButton());
    // create only builds and wires a card; the item id and content arrive in bind. Because
    // describe reads m_project, bound content reflects the last refresh.
    m_grid->create = [this](int index) { return makeCard(index); };
    m_grid->bind = [this](QWidget *widget, int index) {
        auto *card = static_cast<ResourceCard *>(widget);
        card->setItemId(itemId(index));
        card->setContent(describe(index));
    };
    column()->addWidget(m_grid);
    column()->addStretch(1);
    // Scrolling asks the grid to build the cards that come into view.
    connect(scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, m_grid, &CardGrid::materialize);

    // Replacing all projects, changing the selection, or starting or ending a restore refreshes
    // the view, because restoring changes whether cards are editable. Single-project edits go
    // through projectChanged, which filters them.
    if (m_store) {
        connect(m_store, &AppStore::projectsReplaced, this, &CollectionSectionView::requestRefresh);
        connect(m_store, &AppStore::projectChanged, this, &CollectionSectionView::projectChanged);
        connect(m_store, &AppStore::selectedProjectIDChanged, this, &CollectionSectionView::requestRefresh);
        connect(m_store, &AppStore::isRestoringChanged, this, &CollectionSectionView::requestRefresh);
        // Only command cards show job state, so only the command view follows the job table.
        if (kind == AddItemKind::command)
            connect(&m_store->jobs(), &ManagedJobs::changed, this, &CollectionSectionView::requestRefresh);
    }
}

CollectionSectionView::~CollectionSectionView() = default;

// Counts from the snapshot taken at the last refresh, not from the store, so indexes match the
// keys the grid was given.
int CollectionSectionView::itemCount() const
{
    if (!m_project)
        return 0;
    switch (m_kind) {
    case AddItemKind::folder:
        return int(m_project->folders.size());
    case AddItemKind::link:
        return int(m_project->links.size());
    case AddItemKind::command:
        return int(m_project->commands.size());
    case AddItemKind::document:
        return int(m_project->documents.size());
    }
    return 0;
}

// A missing project or an index outside 0..count-1 gives a null QUuid.
QUuid CollectionSectionView::itemId(int index) const
{
    if (!m_project || index < 0 || index >= itemCount())
        return {};
    const auto i = size_t(index);
    switch (m_kind) {
    case AddItemKind::folder:
        return m_project->folders[i].id;
    case AddItemKind::link:
        return m_project->links[i].id;
    case AddItemKind::command:
        return m_project->commands[i].id;
    case AddItemKind::document:
        return m_project->documents[i].id;
    }
    return {};
}

// Builds everything a card shows from the snapshot. An index out of range returns a
// default-constructed Content.
ResourceCard::Content CollectionSectionView::describe(int index) const
{
    ResourceCard::Content content;
    if (!m_project || index < 0 || index >= itemCount())
        return content;
    const auto i = size_t(index);
    const QPalette &colors = palette();
    using DesignSystem::SystemColor;
    content.openTitle = QStringLiteral("Open");
    // Edit and Remove are off while a restore runs; connectCard and remove check the same flag
    // again at click time.
    content.editable = !(m_store && m_store->isRestoring());
    // Opening an item of another project switches to that project; the button must not hide that.
    if (m_store && m_store->activeID() != m_project->id)
        content.openToolTip = QStringLiteral("Opens this item and makes %1 the active project").arg(m_project->name);
    switch (m_kind) {
    case AddItemKind::folder: {
        const FolderItem &folder = m_project->folders[i];
        content.symbol = folder.symbol;
        content.color = DesignSystem::systemColor(SystemColor::blue, colors);
        content.title = folder.name;
        content.subtitle = folder.path;
        content.badge = presenceBadge(folder.path);
        content.revealable = true;
        break;
    }
    case AddItemKind::link: {
        const LinkItem &link = m_project->links[i];
        content.symbol = link.symbol;
        content.color = DesignSystem::systemColor(SystemColor::cyan, colors);
        content.title = link.title;
        content.subtitle = link.url;
        content.badge = linkBadge(link);
        content.openOnResume = link.opensOnResume();
        break;
    }
    case AddItemKind::command: {
        const CommandItem &command = m_project->commands[i];
        content.symbol = QStringLiteral("terminal.fill");
        content.color = DesignSystem::systemColor(SystemColor::green, colors);
        content.title = command.title;
        // For example, a command that runs in a terminal and starts on resume shows TERMINAL with
        // the clock glyph, and its tooltip reads "Terminal window · Starts on resume".
        content.subtitle = command.command;
        content.openTitle = QStringLiteral("Run");
        content.command = true;
        content.managedJob = command.isManagedJob();
        content.openOnResume = command.runOnRestore;
        content.badge = content.managedJob ? QStringLiteral("BACKGROUND") : QStringLiteral("TERMINAL");
        // Starting on resume shows as a glyph in the badge, and in words on hovering it.
        if (command.runOnRestore)
            content.badgeSymbol = QStringLiteral("clock.arrow.circlepath");
        content.badgeToolTip = (content.managedJob ? QStringLiteral("In the background (Corvane manages it)")
                                                   : QStringLiteral("Terminal window")) +
                               (command.runOnRestore ? QStringLiteral(" · Starts on resume")
                                                     : QStringLiteral(" · Starts when you run it"));
        // A live job replaces the TERMINAL/BACKGROUND badge with RUNNING (active tone) or
        // SUSPENDED (plain tone). Without a live job, a managed command whose job has ended shows
        // the ending's badge, in warning tone when its status isn't 0.
        if (m_store) {
            const ManagedJobs::Key key{m_project->id, command.id};
            const ManagedJobs &table = m_store->jobs();
            const auto job = table.jobs().find(key);
            if (job != table.jobs().end()) {
                content.jobRuns = true;
                content.badge = job->second.paused ? QStringLiteral("SUSPENDED") : QStringLiteral("RUNNING");
                content.badgeTone =
                    job->second.paused ? ResourceCard::Content::Tone::plain : ResourceCard::Content::Tone::active;
            } else if (const std::optional<ManagedJobs::Ending> ending = table.ending(key);
                       ending && content.managedJob) {
                content.badge = ending->badge();
                if (ending->status != 0)
                    content.badgeTone = ResourceCard::Content::Tone::warning;
            }
            // Set whenever there is a store, even with no job; the card enables its reveal action
            // only if this file exists.
            content.logPath = table.logLocation(key);
        }
        break;
    }
    case AddItemKind::document: {
        const DocumentItem &document = m_project->documents[i];
        content.symbol = QStringLiteral("doc.fill");
        content.color = DesignSystem::systemColor(SystemColor::orange, colors);
        content.title = document.name;
        content.subtitle = documentSubtitle(document);
        content.badge = presenceBadge(document.path);
        content.revealable = true;
        // Without the reader the button would have nothing to open.
        content.pin = document.readerKind() != ReaderKind::none && m_session && m_session->spotReaders();
        break;
    }
    }
    return content;
}

void CollectionSectionView::projectChanged(QUuid id, AppStore::Parts parts)
{
    // Any edit of the shown project refreshes, as the badges read the disk again then; while
    // hidden that only marks the page stale. Another project matters only when it became or
    // stopped being the active one.
    if (parts && (id == m_store->selectedProjectID() || parts & AppStore::Part::continuity))
        requestRefresh();
}

// A null store or no selection leaves m_project null, so every count is 0 and the empty panel
// shows. With three folders, for example, the subtitle reads "3 saved items", the empty panel
// hides and the grid gets three keys.
void CollectionSectionView::refresh()
{
    const Project *project = m_store ? m_store->selectedProject() : nullptr;
    // A copy rather than a pointer, so describe and the card callbacks read a fixed state until
    // the next refresh, whatever the store does meanwhile.
    m_project = project ? std::make_unique<Project>(*project) : nullptr;
    const int count = itemCount();
    m_title->setSubtitle(countText(size_t(count)));
    m_emptyPanel->setVisible(count == 0);
    m_grid->setVisible(count > 0);
    std::vector<QUuid> keys;
    keys.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        keys.push_back(itemId(i));
    // Keys are item ids in list order; cardFor finds built cards by the same id.
    m_grid->setKeys(std::move(keys));
}

ResourceCard *CollectionSectionView::cardFor(const QUuid &item) const
{
    return static_cast<ResourceCard *>(m_grid->widgetFor(item));
}

// The index is unused: a card gets its item and content only in bind.
QWidget *CollectionSectionView::makeCard(int)
{
    auto *card = new ResourceCard;
    connectCard(card);
    return card;
}

// Each lambda reads card->itemId() when the signal fires, so a card acts on whichever item it was
// last bound to.
void CollectionSectionView::connectCard(ResourceCard *card)
{
    connect(card, &ResourceCard::openRequested, this, [this, card] { open(card->itemId(), false); });
    connect(card, &ResourceCard::pinRequested, this, [this, card] { open(card->itemId(), true); });
    connect(card, &ResourceCard::copyRequested, this, [this, card] { copy(card->itemId()); });
    // Checked again here because a card's editable flag dates from its last describe.
    connect(card, &ResourceCard::editRequested, this, [this, card] {
        if (!(m_store && m_store->isRestoring()))
            emit editItemRequested(m_kind, card->itemId());
    });
    connect(card, &ResourceCard::revealRequested, this, [this, card] { reveal(card->itemId()); });
    connect(card, &ResourceCard::removeRequested, this, [this, card] { remove(card->itemId()); });
    connect(card, &ResourceCard::openOnResumeChanged, this,
            [this, card](bool opens) { setOpensOnResume(card->itemId(), opens); });
    connect(card, &ResourceCard::revealLogRequested, this, [this, card] { revealLog(card->itemId()); });
    connect(card, &ResourceCard::managedJobToggled, this, [this, card] { toggleManagedJob(card->itemId()); });
    connect(card, &ResourceCard::stopRequested, this, [this, card] { stopJob(card->itemId()); });
    connect(card, &ResourceCard::restartRequested, this, [this, card] { restartJob(card->itemId()); });
}

// Looks the id up only in this view's kind of list; an unknown id, no snapshot or no session does
// nothing.
void CollectionSectionView::open(const QUuid &item, bool editSpot)
{
    if (!m_project || !m_session)
        return;
    std::optional<RestoreAction> action;
    if (const auto *folder = findById(m_project->folders, item); folder && m_kind == AddItemKind::folder)
        action = RestoreAction::folder(*folder);
    else if (const auto *link = findById(m_project->links, item); link && m_kind == AddItemKind::link)
        action = RestoreAction::link(*link);
    else if (const auto *command = findById(m_project->commands, item); command && m_kind == AddItemKind::command) {
        // Starting would only make sure the job runs; saying it opened would be untrue.
        if (command->isManagedJob() && runningJob(item)) {
            // Nothing is opened here; the prompt's Restart button leads to restartJob.
            askToRestart(*command);
            return;
        }
        action = RestoreAction::command(*command);
    } else if (const auto *document = findById(m_project->documents, item); document && m_kind == AddItemKind::document)
        action = RestoreAction::document(*document);
    if (!action)
        return;
    // Spot editing is requested only when the pin button was used on a document; every other open
    // uses the saved spot.
    m_session->openResource(*action, editSpot && m_kind == AddItemKind::document
                                         ? SessionController::SpotEditing::edit
                                         : SessionController::SpotEditing::asSaved);
}

// Gives the text that copy puts on the clipboard and reveal shows: the path, URL or command line.
// Returns nullopt if the id isn't in this kind's list.
std::optional<QString> CollectionSectionView::valueOf(const QUuid &item) const
{
    if (!m_project)
        return std::nullopt;
    switch (m_kind) {
    case AddItemKind::folder:
        if (const auto *folder = findById(m_project->folders, item))
            return folder->path;
        break;
    case AddItemKind::link:
        if (const auto *link = findById(m_project->links, item))
            return link->url;
        break;
    case AddItemKind::command:
        if (const auto *command = findById(m_project->commands, item))
            return command->command;
        break;
    case AddItemKind::document:
        if (const auto *document = findById(m_project->documents, item))
            return document->path;
        break;
    }
    return std::nullopt;
}

void CollectionSectionView::copy(const QUuid &item)
{
    if (const std::optional<QString> value = valueOf(item); value && m_store)
        m_store->actions().copyToClipboard(*value);
}

void CollectionSectionView::reveal(const QUuid &item)
{
    // Folders and documents only: a path to show.
    const bool hasPath = m_kind == AddItemKind::folder || m_kind == AddItemKind::document;
    // Links and commands give nullopt here, so reveal does nothing for them.
    const std::optional<QString> path = hasPath ? valueOf(item) : std::nullopt;
    if (path && m_store && m_store->services().workspace)
        m_store->services().workspace->reveal(*path);
}

void CollectionSectionView::remove(const QUuid &item)
{
    // A resume reads the project's lists while it runs.
    if (!m_store || m_store->isRestoring())
        return;
    // Removal targets the selected project, which can differ from the snapshot. The prompt is used
    // only when both are the same project and its job runs.
    const std::optional<QUuid> projectID = m_store->selectedProjectID();
    if (!projectID)
        return;
    // The store stops the job of a command that leaves the shelf; that is asked about first.
    if (m_kind == AddItemKind::command && m_project && m_project->id == *projectID && runningJob(item)) {
        if (const auto *command = findById(m_project->commands, item)) {
            const QString title = JobNotices::removeQuestion(command->title);
            auto *box = makePrompt(title, JobNotices::removeNotice());
            QPushButton *confirm = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
            QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
            // A stray Return must not remove anything.
            box->setDefaultButton(cancel);
            box->setEscapeButton(cancel);
            // Captured so that a click arriving after the selection moved to another project
            // removes nothing.
            const QUuid project = *projectID;
            connect(box, &QMessageBox::buttonClicked, this, [this, confirm, item, project](QAbstractButton *clicked) {
                if (clicked == confirm && m_store && m_store->selectedProjectID() == project)
                    removeNow(item);
            });
            box->open();
            return;
        }
    }
    removeNow(item);
}

// Repeats the restore and selection checks because it can run later, from the prompt's click.
void CollectionSectionView::removeNow(const QUuid &item)
{
    if (!m_store || m_store->isRestoring())
        return;
    const std::optional<QUuid> projectID = m_store->selectedProjectID();
    if (!projectID)
        return;
    // Open spot readers of the document are closed before the document leaves the project.
    if (m_kind == AddItemKind::document && m_session && m_session->spotReaders())
        m_session->spotReaders()->close(*projectID, QSet<QUuid>{item});
    // Removes every entry with the id; an id that is already gone leaves the list unchanged.
    m_store->updateProject(*projectID, [&](Project &project) {
        const auto sameId = [&](const auto &element) { return element.id == item; };
        switch (m_kind) {
        case AddItemKind::folder:
            std::erase_if(project.folders, sameId);
            break;
        case AddItemKind::link:
            std::erase_if(project.links, sameId);
            break;
        case AddItemKind::command:
            std::erase_if(project.commands, sameId);
            break;
        case AddItemKind::document:
            std::erase_if(project.documents, sameId);
            break;
        }
    });
}

void CollectionSectionView::setOpensOnResume(const QUuid &item, bool opens)
{
    // Into the project the card was drawn for.
    if (!m_store || !m_project)
        return;
    // Only links and commands carry this flag; for the other kinds the update changes nothing.
    m_store->updateProject(m_project->id, [&](Project &project) {
        if (m_kind == AddItemKind::link) {
            for (LinkItem &link : project.links) {
                if (link.id == item)
                    link.openOnResume = opens;
            }
        } else if (m_kind == AddItemKind::command) {
            for (CommandItem &command : project.commands) {
                if (command.id == item)
                    command.runOnRestore = opens;
            }
        }
    });
}

// True while the job table has an entry for this project and item, whether running or suspended.
bool CollectionSectionView::runningJob(const QUuid &item) const
{
    return m_store && m_project && m_store->jobs().jobs().contains(ManagedJobs::Key{m_project->id, item});
}

// The box deletes itself on close and m_prompt is a QPointer, so m_prompt becomes null afterwards.
// Callers add buttons, connect buttonClicked and then call open(); the window-modal box returns at
// once instead of blocking.
QMessageBox *CollectionSectionView::makePrompt(const QString &question, const QString &detail)
{
    // One question at a time: a second click replaces the first.
    if (m_prompt)
        m_prompt->close();
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(question);
    box->setText(question);
    box->setInformativeText(detail);
    box->setWindowModality(Qt::WindowModal);
    PromptWindows::attach(box);
    m_prompt = box;
    return box;
}

void CollectionSectionView::askToRestart(const CommandItem &command)
{
    // jobs().at requires an entry for the key; callers reach this only after runningJob returned
    // true. The paused text also reads m_project->name.
    const bool paused =
        m_store && m_project && m_store->jobs().jobs().at(ManagedJobs::Key{m_project->id, command.id}).paused;
    auto *box = makePrompt(JobNotices::alreadyRunning(command.title),
                           paused ? QStringLiteral("It is suspended with True Pause and continues when %1 resumes. "
                                                   "Restart it to run the command again from the start.")
                                        .arg(m_project->name)
                                  : QStringLiteral("Restart it to run the command again from the start."));
    box->setIcon(QMessageBox::Information);
    QPushButton *restart = box->addButton(QStringLiteral("Restart"), QMessageBox::AcceptRole);
    QPushButton *keep = box->addButton(QStringLiteral("Keep Running"), QMessageBox::RejectRole);
    // Keep Running is both the default and the escape button, so Return or Escape leaves the job
    // alone.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    const QUuid item = command.id;
    connect(box, &QMessageBox::buttonClicked, this, [this, restart, item](QAbstractButton *clicked) {
        if (clicked == restart)
            restartJob(item);
    });
    box->open();
}

void CollectionSectionView::stopJob(const QUuid &item)
{
    if (m_store && m_project)
        m_store->jobs().stop(ManagedJobs::Key{m_project->id, item});
}

void CollectionSectionView::restartJob(const QUuid &item)
{
    if (!m_store || !m_project)
        return;
    // The command as saved now: an edit since the job started takes effect.
    const Project *project = m_store->project(m_project->id);
    const CommandItem *saved = project ? findById(project->commands, item) : nullptr;
    if (!saved)
        return;
    // Copies: the store's projects may change while the job starts.
    const CommandItem command = *saved;
    const QUuid projectID = project->id;
    // A start failure meant for the user becomes a toast rather than leaving the click handler as
    // an exception.
    try {
        m_store->jobs().restart(command, ManagedJobs::Key{projectID, item});
    } catch (const UserFacingError &error) {
        m_store->setToast(ToastMessage{error.description(), QStringLiteral("exclamationmark.triangle")});
    }
}

// Nothing happens when the job has not written a log yet.
void CollectionSectionView::revealLog(const QUuid &item)
{
    if (!m_store || !m_project || !m_store->services().workspace)
        return;
    const QString path = m_store->jobs().logLocation(ManagedJobs::Key{m_project->id, item});
    if (QFileInfo::exists(path))
        m_store->services().workspace->reveal(path);
}

// Sets the field to the opposite of isManagedJob(), the value the badge shows. It updates the
// selected project rather than the snapshot, and the change applies the next time the command
// runs.
void CollectionSectionView::toggleManagedJob(const QUuid &item)
{
    if (!m_store)
        return;
    const std::optional<QUuid> projectID = m_store->selectedProjectID();
    if (!projectID)
        return;
    m_store->updateProject(*projectID, [&](Project &project) {
        for (CommandItem &command : project.commands) {
            if (command.id == item)
                command.managedJob = !command.isManagedJob();
        }
    });
}
