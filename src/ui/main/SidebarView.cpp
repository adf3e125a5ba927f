/*
 * Builds the sidebar column inside a painted background widget and keeps it in step with an
 * AppStore. User input goes out to the store (new project, search text, selection, favorite,
 * duplicate) or to the session controller and quick panel; the store's signals come back through
 * connectStore into refreshRows, refreshSearch and refreshReturn, which rebuild the shown state
 * from the store rather than from the widgets. Store, session and quick panel are guarded
 * pointers, so the handlers that use them test them first. The constructor builds the widgets,
 * then connects, then refreshes once, because the signals only report later changes.
 */
#include "ui/main/SidebarView.h"
#include "BundleInfo.h"
#include "session/QuickPanel.h"

#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/main/ProjectListView.h"
#include "ui/main/ProjectSidebarRow.h"
#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/SymbolTile.h"
#include "ui/widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The icon is tinted with the secondary color; its size is two thirds of the button, so 28 gives
// an 18 by 18 icon in a 28 by 28 button. The help text serves as both tooltip and accessible name,
// and StrongFocus lets the button take Tab focus.
QToolButton *symbolButton(const QString &symbol, const QString &help, int size, QWidget *parent = nullptr)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolCatalog::icon(symbol, DesignSystem::secondaryColor(button->palette()), size));
    button->setIconSize(QSize(size * 2 / 3, size * 2 / 3));
    button->setFixedSize(size, size);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Passes the label's device pixel ratio to the catalog along with the logical size, so the pixmap
// is rendered for the screen's density.
QLabel *symbolLabel(const QString &symbol, const QColor &color, int size, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setPixmap(SymbolCatalog::pixmap(symbol, color, size, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// The search field's rounded well.
class SearchBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills the box with the secondary color at 8 % opacity, rounded with radius 9; the frameless,
    // transparent line edit sits on top of it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = DesignSystem::secondaryColor(palette());
        fill.setAlphaF(0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPath(DesignSystem::continuousRoundedRect(QRectF(rect()), 9));
    }
};

// Paints the sidebar a shade darker than the window (factor 115 in dark mode, 103 in light) and
// draws a 1-pixel hairline down the right edge to separate it from the content.
class SidebarBackground final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor window = palette().color(QPalette::Window);
        painter.fillRect(rect(), DesignSystem::isDark(palette()) ? window.darker(115) : window.darker(103));
        QColor hairline = DesignSystem::secondaryColor(palette());
        hairline.setAlphaF(0.15f);
        painter.fillRect(QRect(width() - 1, 0, 1, height()), hairline);
    }
};

// A 1-pixel-high strip whose Window palette color is the hairline tint; autoFillBackground is what
// makes Qt paint that color.
QWidget *divider()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    QColor hairline = DesignSystem::secondaryColor(palette);
    hairline.setAlphaF(0.15f);
    palette.setColor(QPalette::Window, hairline);
    line->setPalette(palette);
    return line;
}

} // namespace

SidebarView::SidebarView(AppStore *store, SessionController *session, QWidget *parent)
    : QWidget(parent), m_store(store), m_session(session),
      m_newProject(symbolButton(QStringLiteral("plus"), QStringLiteral("New blank project"), 28)),
      m_search(new QLineEdit),
      m_clearSearch(symbolButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear search"), 20)),
      m_makeShelf(new BorderedButton(QStringLiteral("Make a shelf from what’s open"),
                                     QStringLiteral("square.stack.3d.up.badge.plus"))),
      m_findAgain(new BorderedButton(QStringLiteral("Find It Again"), QStringLiteral("clock.arrow.circlepath"))),
      m_return(new QPushButton), m_count(new ToneLabel), m_projectList(new ProjectListView),
      m_settings(symbolButton(QStringLiteral("gearshape.fill"), QStringLiteral("Settings"), 26))
{
    // Everything is laid out inside the background widget, which fills the view with zero margins
    // so its paint covers the whole sidebar.
    auto *background = new SidebarBackground(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);

    // The builders add members created in the initializer list to their own layouts; the column
    // below then stacks them in top-to-bottom order.
    QHBoxLayout *brand = makeBrandHeader();
    QWidget *searchBox = makeSearchBox();
    setUpReturnButton();
    QHBoxLayout *section = makeSectionHeader();
    m_projectList->setObjectName(QStringLiteral("projectList"));
    QHBoxLayout *footer = makeFooter();

    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(14, 16, 12, 10);
    column->setSpacing(12);
    column->addLayout(brand);
    column->addWidget(searchBox);
    column->addWidget(m_makeShelf);
    column->addWidget(m_findAgain);
    column->addWidget(m_return);
    column->addLayout(section);
    column->addWidget(m_projectList, 1);
    column->addWidget(divider());
    column->addLayout(footer);

    // Connections come after construction so no handler can run against a half-built sidebar.
    connectControls();
    connectStore();

    // The first fill of the search field, return button and rows.
    refreshSearch();
    refreshReturn();
    refreshRows();
}

QHBoxLayout *SidebarView::makeBrandHeader()
{
    auto *brandTile = new SymbolTile(QStringLiteral("square.stack.3d.up.fill"), DesignSystem::indigo(palette()), 38);
    auto *brandName = new QLabel(BundleInfo::productName());
    brandName->setFont(DesignSystem::font(DesignSystem::TextStyle::title3, QFont::Bold));
    auto *brand = new QHBoxLayout;
    brand->setSpacing(10);
    brand->addWidget(brandTile);
    brand->addWidget(brandName, 1);
    brand->addWidget(m_newProject);
    return brand;
}

QWidget *SidebarView::makeSearchBox()
{
    auto *searchBox = new SearchBox;
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(9, 4, 4, 4);
    searchRow->setSpacing(6);
    // The magnifying glass is sized to the body font's line height, so it matches the typed text.
    const int glyph = QFontMetrics(DesignSystem::font(DesignSystem::TextStyle::body)).height();
    searchRow->addWidget(
        symbolLabel(QStringLiteral("magnifyingglass"), DesignSystem::secondaryColor(palette()), glyph));
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Find a project"));
    m_search->setAccessibleName(QStringLiteral("Find a project"));
    m_search->setFont(DesignSystem::font(DesignSystem::TextStyle::body));
    QPalette searchPalette = m_search->palette();
    // A transparent base lets the SearchBox well show through the frameless field.
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(searchPalette);
    // Lets eventFilter see the field's key presses for Escape and the Down arrow.
    m_search->installEventFilter(this);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_clearSearch);
    return searchBox;
}

// Also styles the shelf button; the return button's text and visibility come later from
// refreshReturn.
void SidebarView::setUpReturnButton()
{
    m_makeShelf->setCursor(Qt::PointingHandCursor);
    m_makeShelf->setToolTip(QStringLiteral("A new project holding the folders and browser tabs open now"));
    m_return->setIcon(SymbolCatalog::icon(QStringLiteral("arrow.uturn.backward.circle.fill"),
                                          palette().color(QPalette::Highlight), 16));
    m_return->setCursor(Qt::PointingHandCursor);
}

QHBoxLayout *SidebarView::makeSectionHeader()
{
    auto *sectionTitle = new ToneLabel(QStringLiteral("WORKSPACES"));
    sectionTitle->setFont(DesignSystem::font(DesignSystem::TextStyle::caption, QFont::DemiBold));
    m_count->setFont(DesignSystem::font(DesignSystem::TextStyle::caption, QFont::DemiBold));
    auto *section = new QHBoxLayout;
    section->setContentsMargins(4, 6, 4, 0);
    section->addWidget(sectionTitle);
    section->addStretch(1);
    section->addWidget(m_count);
    return section;
}

QHBoxLayout *SidebarView::makeFooter()
{
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(4, 0, 0, 0);
    footer->setSpacing(6);
    const int captionGlyph = QFontMetrics(DesignSystem::font(DesignSystem::TextStyle::caption)).height();
    footer->addWidget(symbolLabel(QStringLiteral("lock.fill"), DesignSystem::secondaryColor(palette()), captionGlyph));
    auto *privacy = new ToneLabel(QStringLiteral("Local & private"));
    privacy->setFont(DesignSystem::font(DesignSystem::TextStyle::caption));
    footer->addWidget(privacy, 1);
    footer->addWidget(m_settings);
    return footer;
}

void SidebarView::connectControls()
{
    connect(m_newProject, &QToolButton::clicked, this, [this] {
        if (m_store)
            m_store->addProject();
    });
    // textEdited fires only for user edits, not for setText, so refreshSearch writing the store's
    // text back does not send it to the store again.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_store)
            m_store->setSearchText(text);
    });
    // The field itself is emptied when the store's searchTextChanged reaches refreshSearch; focus
    // goes back to the field for new typing.
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        if (m_store)
            m_store->setSearchText(QString());
        m_search->setFocus(Qt::OtherFocusReason);
    });
    connect(m_makeShelf, &QPushButton::clicked, this, [this] {
        if (m_quickPanel)
            m_quickPanel->capture();
    });
    connect(m_return, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->returnFromBreak(SessionController::ReturnPanel::shown);
    });
    connect(m_settings, &QToolButton::clicked, this, &SidebarView::settingsRequested);
    connect(m_projectList, &ProjectListView::activated, this, &SidebarView::activate);
    connect(m_projectList, &ProjectListView::contextMenuRequested, this, &SidebarView::showContextMenu);
    // Delete on a row other than the selected one is ignored; the emitted signal carries no id, so
    // listeners act on the selected project.
    connect(m_projectList, &ProjectListView::deleteRequested, this, [this](QUuid id) {
        if (m_store && m_store->selectedProjectID() == id)
            emit deleteRequested();
    });
    // One key sequence feeds both the tooltip and the shortcut, so they always agree; NativeText
    // spells it the platform's way.
    const QKeySequence findAgain(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
    m_findAgain->setToolTip(
        QStringLiteral("Find a document seen before (%1)").arg(findAgain.toString(QKeySequence::NativeText)));
    m_findAgain->setCursor(Qt::PointingHandCursor);
    connect(m_findAgain, &QPushButton::clicked, this, &SidebarView::findAgainRequested);
    auto *shortcut = new QShortcut(findAgain, this);
    // WindowShortcut fires anywhere in the window, not only while the sidebar has focus.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &SidebarView::findAgainRequested);
}

void SidebarView::connectStore()
{
    connect(m_store, &AppStore::projectsReplaced, this, &SidebarView::refreshRows);
    // A row shows the project's identity, its state and how many items it holds; a break in
    // progress is kept in a project's continuity.
    connect(m_store, &AppStore::projectChanged, this, [this](QUuid, AppStore::Parts parts) {
        // Only changes to parts a row shows rebuild the rows; a change limited to other parts
        // leaves them alone.
        const AppStore::Parts shown = AppStore::Part::identity | AppStore::Part::continuity | AppStore::Part::folders |
                                      AppStore::Part::links | AppStore::Part::commands | AppStore::Part::documents;
        if (parts & shown)
            refreshRows();
        // The return button reads the break from continuity and the project's name from identity.
        if (parts & (AppStore::Part::continuity | AppStore::Part::identity))
            refreshReturn();
    });
    connect(m_store, &AppStore::selectedProjectIDChanged, this, &SidebarView::refreshRows);
    connect(m_store, &AppStore::searchTextChanged, this, &SidebarView::refreshRows);
    connect(m_store, &AppStore::searchTextChanged, this, &SidebarView::refreshSearch);
    // projectsReplaced also drives the row rebuild connected above; each slot handles its own part
    // of the sidebar.
    connect(m_store, &AppStore::projectsReplaced, this, &SidebarView::refreshReturn);
    connect(m_store, &AppStore::isRestoringChanged, this, &SidebarView::refreshReturn);
}

std::vector<ProjectSidebarRow *> SidebarView::rows() const
{
    return m_projectList->rows();
}

ProjectSidebarRow *SidebarView::row(const QUuid &projectID) const
{
    return m_projectList->row(projectID);
}

void SidebarView::activate(const QUuid &projectID)
{
    // Ignored while a restore runs and when the store is gone.
    if (!m_store || m_store->isRestoring())
        return;
    if (m_store->selectedProjectID() == projectID)
        return;
    // Switching while a project is active moves the work session along.
    const bool sessionRunning = m_store->activeID().has_value();
    // The store may refuse the selection, so the resume below runs only when the selection really
    // moved to this project.
    m_store->select(projectID);
    if (sessionRunning && m_store->selectedProjectID() == projectID && m_session)
        m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
}

void SidebarView::refreshRows()
{
    if (!m_store)
        return;
    // The list gets the store's filtered projects, so the count is of matches: a search that keeps
    // 3 of 10 projects shows "3".
    m_projectList->setProjects(m_store->filteredProjectPointers(), m_store->selectedProjectID());
    const size_t count = m_projectList->count();
    m_count->setText(QString::number(count));
    m_count->setAccessibleName(QStringLiteral("%1 workspaces").arg(count));
}

void SidebarView::refreshSearch()
{
    if (!m_store)
        return;
    const QString text = m_store->searchText();
    // Only when it differs, so the cursor of someone typing stays where it is.
    if (m_search->text() != text)
        m_search->setText(text);
    // The clear button shows only while there is search text.
    m_clearSearch->setVisible(!text.isEmpty());
}

void SidebarView::refreshReturn()
{
    if (!m_store)
        return;
    // Looks across all projects, not only those the search filter keeps.
    const std::optional<Project> interrupted = ::interruptedProject(m_store->projects());
    m_return->setVisible(interrupted.has_value());
    if (interrupted)
        m_return->setText(QStringLiteral("Return to %1").arg(interrupted->name));
    // While a restore runs, the return button stays visible but disabled, and so does the shelf
    // button.
    m_return->setEnabled(!m_store->isRestoring());
    m_makeShelf->setEnabled(!m_store->isRestoring());
}

void SidebarView::showContextMenu(const QUuid &projectID, const QPoint &globalPosition)
{
    if (!m_store)
        return;
    const Project *project = m_store->project(projectID);
    if (!project)
        return;
    // Only one context menu at a time; the old one deletes itself on close through
    // WA_DeleteOnClose, and m_menu, being a QPointer, then reads null.
    if (m_menu)
        m_menu->close();

    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *favorite = menu->addAction(project->isFavorite ? QStringLiteral("Remove from Favorites")
                                                            : QStringLiteral("Add to Favorites"));
    // The lambda captures the id, not the project pointer, and flips the flag inside
    // updateProject, so it toggles whatever the value is when the item is triggered.
    connect(favorite, &QAction::triggered, this, [this, projectID] {
        if (m_store)
            m_store->updateProject(projectID, [](Project &project) { project.isFavorite = !project.isFavorite; });
    });
    QAction *duplicate = menu->addAction(QStringLiteral("Duplicate"));
    connect(duplicate, &QAction::triggered, this, [this, projectID] {
        if (!m_store)
            return;
        // Duplication works on the selected project, so the menu's project is selected first and
        // duplicated only if the selection took.
        m_store->select(projectID);
        if (m_store->selectedProjectID() == projectID)
            m_store->duplicateSelectedProject();
    });
    m_menu = menu;
    // popup does not block; m_menu is set before it so contextMenu() sees the open menu.
    menu->popup(globalPosition);
}

bool SidebarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Escape clears a non-empty search and is consumed; with an empty field it passes on to
        // the default handling.
        if (key->key() == Qt::Key_Escape && !m_search->text().isEmpty()) {
            if (m_store)
                m_store->setSearchText(QString());
            return true;
        }
        // Down moves focus from the search field to the first row, but only when there are rows.
        if (key->key() == Qt::Key_Down && m_projectList->count() > 0) {
            m_projectList->focusIndex(0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Held as a guarded pointer; until one is set, the shelf button does nothing.
void SidebarView::setQuickPanel(QuickPanel *panel)
{
    m_quickPanel = panel;
}
