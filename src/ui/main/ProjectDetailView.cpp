/*
 * Builds the selected project's detail pane and keeps it in step with the store. The constructor
 * assembles the header, the chip strip and a stacked content area, and fills the project menu with
 * one Add action per item kind. It then wires the controls to store actions, and store signals to
 * refresh, refreshProgress and showSelectedSection. refresh redraws the header from the selected
 * project and the restoring flag. refreshProgress moves the progress stripe through the animated
 * progress property. Section views are built on first selection and cached in m_sections. The item
 * editor is a window-modal sheet, one at a time, held by a guarded pointer.
 */
#include "ui/main/ProjectDetailView.h"
#include "session/QuickPanel.h"

#include "learning/ShelfLearning.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/collections/AddItemView.h"
#include "ui/collections/ClipboardSectionView.h"
#include "ui/collections/CollectionSectionView.h"
#include "ui/collections/SnapshotsView.h"
#include "ui/main/MainActionButton.h"
#include "ui/main/QtUserPrompts.h"
#include "ui/main/SectionChip.h"
#include "ui/main/SectionChipBar.h"
#include "ui/overview/OverviewView.h"
#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Eliding.h"
#include "ui/widgets/Motion.h"
#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/SymbolTile.h"
#include "ui/widgets/ToneLabel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The accent's gradient, running along the bar.
class ProgressStripe final : public QWidget {
public:
    // Ignores the mouse, so clicks pass through the stripe to the header beneath it.
    explicit ProgressStripe(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setAccent(const QColor &accent)
    {
        m_accent = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), 0);
        // Lighter at the left edge, the plain accent at the right.
        gradient.setColorAt(0, m_accent.lighter(130));
        gradient.setColorAt(1, m_accent);
        painter.fillRect(rect(), gradient);
    }

private:
    // Used only until refresh gives the stripe the project's accent.
    QColor m_accent = Qt::blue;
};

// A faint strip behind the chips.
class ChipStrip final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor veil = DesignSystem::isDark(palette()) ? QColor(255, 255, 255) : QColor(255, 255, 255);
        // Very faint on a dark palette, nearly half opaque on a light one.
        veil.setAlphaF(DesignSystem::isDark(palette()) ? 0.04f : 0.45f);
        painter.fillRect(rect(), veil);
        QColor hairline = DesignSystem::secondaryColor(palette());
        hairline.setAlphaF(0.12f);
        // Hairlines on the top and bottom edges set the strip apart from the header and the
        // content.
        painter.fillRect(QRect(0, 0, width(), 1), hairline);
        painter.fillRect(QRect(0, height() - 1, width(), 1), hairline);
    }
};

} // namespace

ProjectDetailView::ProjectDetailView(AppStore *store, SessionController *session, QWidget *parent)
    : QWidget(parent), m_store(store), m_session(session), m_header(new QWidget),
      m_tile(new SymbolTile(QString(), Qt::gray, tileSize)), m_name(new Eliding<QLabel>), m_star(new QLabel),
      m_subtitle(new Eliding<ToneLabel>(QString(), ToneLabel::Tone::secondary)),
      m_snapshot(new BorderedButton(QStringLiteral("Snapshot"), QStringLiteral("camera.fill"))),
      m_menuButton(new BorderedButton(QString(), QStringLiteral("ellipsis"))), m_menu(new QMenu(this)),
      m_edit(m_menu->addAction(QStringLiteral("Edit Project…"))),
      m_favorite(m_menu->addAction(QStringLiteral("Add to Favorites"))),
      m_duplicate(m_menu->addAction(QStringLiteral("Duplicate Project"))), m_delete(nullptr),
      m_main(new MainActionButton), m_progressBar(new ProgressStripe(m_header)),
      m_progressAnimation(new QPropertyAnimation(this, "progress", this)), m_chips(new SectionChipBar),
      m_content(new QStackedWidget)
{
    // The Add actions sit between two separators: after Edit, Favorite and Duplicate, and before
    // Delete.
    m_menu->addSeparator();
    for (const AddItemKind kind : AddItemKinds::allCases()) {
        QAction *add = m_menu->addAction(QStringLiteral("Add %1…").arg(AddItemKinds::title(kind)));
        // kind is captured by value, so each action opens the editor for its own kind.
        connect(add, &QAction::triggered, this, [this, kind] { showAddItem(kind); });
        m_addActions.append(add);
    }
    m_menu->addSeparator();
    // Added last so it sits at the bottom of the menu; m_delete is null until this line, so
    // connectControls must run after it.
    m_delete = m_menu->addAction(QStringLiteral("Delete Project…"));

    buildHeader();
    QWidget *strip = makeChipStrip();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(strip);
    column->addWidget(m_content, 1);

    // The animation drives the progress property, whose setter moves and resizes the stripe.
    m_progressAnimation->setDuration(Motion::springDurationMs());
    m_progressAnimation->setEasingCurve(Motion::spring(1.0));

    connectControls();
    connectStore();

    // These three run once so the header, the stripe and the section view match the store before
    // any signal arrives.
    refresh();
    refreshProgress();
    showSelectedSection();
}

void ProjectDetailView::buildHeader()
{
    m_name->setFont(DesignSystem::font(DesignSystem::TextStyle::largeTitle, QFont::Bold));
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_subtitle->setFont(DesignSystem::font(DesignSystem::TextStyle::body));
    // An Ignored horizontal policy lets the layout narrow the subtitle below its full text width.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const int starSize = QFontMetrics(DesignSystem::font(DesignSystem::TextStyle::body)).height();
    m_star->setPixmap(
        SymbolCatalog::pixmap(QStringLiteral("star.fill"), QColor(255, 204, 0), starSize, devicePixelRatioF()));
    m_star->setAccessibleName(QStringLiteral("Favorite"));

    m_snapshot->setToolTip(QStringLiteral("Save the current project context"));
    m_menuButton->setToolTip(QStringLiteral("Project actions"));
    m_menuButton->setAccessibleName(QStringLiteral("Project actions"));

    auto *nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(7);
    nameRow->addWidget(m_name);
    nameRow->addWidget(m_star, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addLayout(nameRow);
    texts->addWidget(m_subtitle);

    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(26, 20, 26, 18);
    header->setSpacing(12);
    header->addWidget(m_tile, 0, Qt::AlignVCenter);
    header->addSpacing(2);
    header->addLayout(texts, 1);
    header->addWidget(m_snapshot, 0, Qt::AlignVCenter);
    header->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    header->addWidget(m_main, 0, Qt::AlignVCenter);
    // The stripe is a child of the header, placed by hand rather than by the layout, and it stays
    // hidden until a switch starts.
    m_progressBar->hide();
}

QWidget *ProjectDetailView::makeChipStrip()
{
    auto *chipScroll = new QScrollArea;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->viewport()->setAutoFillBackground(false);
    chipScroll->setWidget(m_chips);
    m_chips->setAutoFillBackground(false);
    // The scroll area is fixed at the chip bar's hinted height, so the strip stays one row tall.
    chipScroll->setFixedHeight(m_chips->sizeHint().height());
    auto *strip = new ChipStrip;
    auto *stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(chipScroll);
    return strip;
}

void ProjectDetailView::connectControls()
{
    connect(m_snapshot, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->actions().createSnapshot();
    });
    connect(m_menuButton, &QPushButton::clicked, this,
            [this] { m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height() + 2))); });
    connect(m_edit, &QAction::triggered, this, &ProjectDetailView::editProjectRequested);
    connect(m_favorite, &QAction::triggered, this, [this] {
        if (m_store)
            m_store->toggleFavorite();
    });
    connect(m_duplicate, &QAction::triggered, this, [this] {
        if (m_store)
            m_store->duplicateSelectedProject();
    });
    connect(m_delete, &QAction::triggered, this, &ProjectDetailView::deleteRequested);
    connect(m_main, &MainActionButton::clicked, this, &ProjectDetailView::pressMain);
    int position = 0;
    for (SectionChip *chip : m_chips->chips()) {
        // The section is captured by value. Each chip and its shortcut ask the store for their own
        // section, and the store's selectedSectionChanged then updates this view.
        const auto choose = [this, section = chip->section()] {
            if (m_store)
                m_store->setSelectedSection(section);
        };
        connect(chip, &SectionChip::clicked, this, choose);
        // Ctrl+1 … Ctrl+7 pick a section from anywhere in the window.
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + position++)), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, choose);
    }
}

void ProjectDetailView::connectStore()
{
    connect(m_store, &AppStore::projectsReplaced, this, &ProjectDetailView::refresh);
    // The header shows the selected project's identity and whether it (or another) is active.
    connect(m_store, &AppStore::projectChanged, this, [this](QUuid, AppStore::Parts parts) {
        // Changes to a project's other parts leave the header as it is.
        if (parts & (AppStore::Part::identity | AppStore::Part::continuity))
            refresh();
    });
    connect(m_store, &AppStore::selectedProjectIDChanged, this, &ProjectDetailView::refresh);
    connect(m_store, &AppStore::selectedSectionChanged, this, &ProjectDetailView::refresh);
    // Both handlers run on a section change: refresh moves the chip selection, and
    // showSelectedSection swaps the content page.
    connect(m_store, &AppStore::selectedSectionChanged, this, &ProjectDetailView::showSelectedSection);
    connect(m_store, &AppStore::isRestoringChanged, this, &ProjectDetailView::refresh);
    // The restoring flag affects the button mode and the menu in refresh, and the stripe in
    // refreshProgress.
    connect(m_store, &AppStore::isRestoringChanged, this, &ProjectDetailView::refreshProgress);
    connect(m_store, &AppStore::restoreProgressChanged, this, &ProjectDetailView::refreshProgress);
}

void ProjectDetailView::setProgress(qreal progress)
{
    // Stored before placing, because placeProgressBar reads m_progress.
    m_progress = progress;
    placeProgressBar();
}

void ProjectDetailView::refresh()
{
    if (!m_store)
        return;
    const Project *project = m_store->selectedProject();
    // Without a selection the main window shows its empty state instead of this view.
    if (!project)
        return;
    const QColor accent = DesignSystem::accentColor(project->accent);
    const bool restoring = m_store->isRestoring();

    m_tile->setSymbol(project->symbol);
    m_tile->setColor(accent);
    m_name->setText(project->name);
    m_name->setToolTip(project->name);
    m_star->setVisible(project->isFavorite);
    m_subtitle->setText(project->subtitle);
    m_favorite->setText(project->isFavorite ? QStringLiteral("Remove from Favorites")
                                            : QStringLiteral("Add to Favorites"));
    // The store ignores these during a switch; say so instead of offering them.
    m_duplicate->setEnabled(!restoring);
    // m_delete is already set by the constructor when this first runs.
    m_delete->setEnabled(!restoring);

    // A running switch outranks everything else. Otherwise the button offers pause when the
    // selected project is the active one, and resume in every other case, including when a
    // different project is active.
    if (restoring)
        m_main->setMode(MainActionButton::Mode::switching);
    else if (m_store->activeID() == project->id)
        m_main->setMode(MainActionButton::Mode::pause);
    else
        m_main->setMode(MainActionButton::Mode::resume);
    // Disabled during a switch, so it dims and ignores clicks; pressMain repeats the check.
    m_main->setEnabled(!restoring);
    m_main->setAccent(accent);
    // The cast holds because the constructor creates m_progressBar as a ProgressStripe.
    static_cast<ProgressStripe *>(m_progressBar)->setAccent(accent);

    m_chips->setAccent(accent);
    m_chips->select(m_store->selectedSection());
}

void ProjectDetailView::refreshProgress()
{
    if (!m_store)
        return;
    if (!m_store->isRestoring()) {
        // Once no switch runs, any animation stops, the stripe hides and progress returns to 0, so
        // the next switch starts from the left edge.
        m_progressAnimation->stop();
        m_progressBar->hide();
        setProgress(0);
        return;
    }
    // Clamping to 0..1 keeps the stripe between no width and the header's full width.
    const qreal target = std::clamp(m_store->restoreProgress(), 0.0, 1.0);
    // A stripe that was hidden jumps straight to the current value instead of growing from zero.
    // raise keeps it above the header's other children.
    if (m_progressBar->isHidden()) {
        m_progressAnimation->stop();
        setProgress(target);
        m_progressBar->show();
        m_progressBar->raise();
        return;
    }
    // Later updates animate from the stripe's current fraction, so an update that arrives
    // mid-animation continues smoothly instead of restarting from an old start value.
    m_progressAnimation->stop();
    m_progressAnimation->setStartValue(m_progress);
    m_progressAnimation->setEndValue(target);
    m_progressAnimation->start();
}

void ProjectDetailView::pressMain()
{
    // Presses during a switch are ignored, matching the disabled button.
    if (!m_store || m_store->isRestoring())
        return;
    const Project *project = m_store->selectedProject();
    if (!project)
        return;
    // Decided at the moment of the press, not from what the button last showed.
    if (!m_session)
        return;
    // The same test refresh uses for the button's mode, read from the store again at press time.
    if (m_store->activeID() == project->id)
        m_session->pauseSelectedProject();
    else
        m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
}

void ProjectDetailView::placeProgressBar()
{
    // The stripe covers the header's bottom 2 pixels and the progress fraction of its width; a
    // 600-pixel header at progress 0.25 gets a 150-pixel stripe.
    m_progressBar->setGeometry(0, m_header->height() - progressHeight, qRound(m_header->width() * m_progress),
                               progressHeight);
}

void ProjectDetailView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Placed again after each resize, since no layout manages the stripe and the header's width
    // follows this view.
    placeProgressBar();
}

QWidget *ProjectDetailView::sectionView(ProjectSection section)
{
    // A second request for a section returns the same cached widget.
    if (const auto found = m_sections.find(section); found != m_sections.end())
        return found->second;
    QWidget *view = nullptr;
    const auto openEditor = [this](AddItemKind kind) { showAddItem(kind); };
    // Captures by reference safely, because the lambda is only called inside this function.
    const auto collection = [&](AddItemKind kind) {
        auto *items = new CollectionSectionView(m_store, m_session, kind);
        connect(items, &CollectionSectionView::addItemRequested, this, openEditor);
        connect(items, &CollectionSectionView::editItemRequested, this, &ProjectDetailView::showEditItem);
        return items;
    };
    switch (section) {
    case ProjectSection::overview: {
        auto *overview = new OverviewView(m_store, m_session);
        connect(overview, &OverviewView::addItemRequested, this, openEditor);
        // A learning object or quick panel set earlier is handed to the new overview; the setters
        // below reach an overview that already exists.
        if (m_learning)
            overview->setLearning(m_learning);
        if (m_quickPanel)
            overview->setQuickPanel(m_quickPanel);
        view = overview;
        break;
    }
    case ProjectSection::folders:
        view = collection(AddItemKind::folder);
        break;
    case ProjectSection::tabs:
        // The tabs section lists link items.
        view = collection(AddItemKind::link);
        break;
    case ProjectSection::commands:
        view = collection(AddItemKind::command);
        break;
    case ProjectSection::documents:
        view = collection(AddItemKind::document);
        break;
    case ProjectSection::clipboard:
        view = new ClipboardSectionView(m_store);
        break;
    case ProjectSection::snapshots:
        view = new SnapshotsView(m_store, m_session);
        break;
    }
    // Every new view is added both to the stack and to the cache, so each section has one page.
    m_content->addWidget(view);
    m_sections.emplace(section, view);
    return view;
}

QWidget *ProjectDetailView::currentSectionView() const
{
    return m_content->currentWidget();
}

void ProjectDetailView::showSelectedSection()
{
    if (!m_store)
        return;
    m_content->setCurrentWidget(sectionView(m_store->selectedSection()));
}

void ProjectDetailView::setLearning(ShelfLearning *learning)
{
    if (m_learning == learning)
        return;
    m_learning = learning;
    // Only an overview already built is updated; one built later receives m_learning in
    // sectionView. A null value is stored but not pushed to an existing overview.
    if (const auto found = m_sections.find(ProjectSection::overview); found != m_sections.end() && learning)
        static_cast<OverviewView *>(found->second)->setLearning(learning);
}

void ProjectDetailView::setQuickPanel(QuickPanel *panel)
{
    if (m_quickPanel == panel)
        return;
    m_quickPanel = panel;
    // Follows the same rule as setLearning: an existing overview gets a non-null panel now, and a
    // later one gets it in sectionView.
    if (const auto found = m_sections.find(ProjectSection::overview); found != m_sections.end() && panel)
        static_cast<OverviewView *>(found->second)->setQuickPanel(panel);
}

void ProjectDetailView::showAddItem(AddItemKind kind)
{
    if (!m_store)
        return;
    // The sheet is parented to this view.
    presentItemEditor(new AddItemView(m_store, kind, this));
}

void ProjectDetailView::showEditItem(AddItemKind kind, QUuid item)
{
    if (!m_store)
        return;
    presentItemEditor(new AddItemView(m_store, kind, item, this));
}

AddItemView *ProjectDetailView::itemEditor() const
{
    return m_itemEditor;
}

void ProjectDetailView::presentItemEditor(AddItemView *sheet)
{
    // A second request replaces the open sheet rather than stacking another over it.
    if (m_itemEditor)
        m_itemEditor->close();
    // Delete-on-close frees each sheet when it is dismissed, after which the guarded m_itemEditor
    // reads null.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal blocks input to the window that holds this view, but not to other windows.
    sheet->setWindowModality(Qt::WindowModal);
    PromptWindows::attach(sheet);
    // Recorded before the sheet opens, so a request that arrives while it opens finds it and
    // closes it.
    m_itemEditor = sheet;
    sheet->open();
}
