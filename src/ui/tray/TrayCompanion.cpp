/*
 * Builds a frameless popup panel with a heading, a break button, up to maximumListedProjects of
 * the store's filtered projects, a clipboard capture button and a quit button. When a system tray
 * exists it also adds a tray icon with a menu. The constructor builds the panel, then the menu,
 * then the icon, because the icon takes the menu. Store signals drive refreshList and
 * refreshBreak. refreshList keeps rows whose IDs still match and otherwise rebuilds them.
 * showPanel refreshes the list and places the popup beside the tray icon or under the pointer,
 * kept on screen.
 */
#include "ui/tray/TrayCompanion.h"

#include "BundleInfo.h"
#include "session/QuickPanel.h"
#include "session/RestorePlan.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/main/AppIcon.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/tray/CompanionProjectRow.h"
#include "ui/widgets/AppBackground.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Divider.h"
#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/ToneLabel.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

namespace {

// The companion's window: the window colour with the shared glow and a hairline edge, since a popup
// has no frame of its own.
class CompanionPanel final : public AppBackground {
public:
    // The panel has no parent, so it is a top-level window that the TrayCompanion destructor
    // deletes by hand; showPanel's placement relies on this fixed size.
    CompanionPanel() : AppBackground(nullptr)
    {
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        setWindowTitle(BundleInfo::productName());
        setFixedSize(TrayCompanion::panelWidth, TrayCompanion::panelHeight);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        AppBackground::paintEvent(event);
        QPainter painter(this);
        // A faint white edge on a dark window, a faint black one on a light window.
        painter.setPen(DesignSystem::isDark(palette()) ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 50));
        // Shrinking the rect by one pixel keeps the 1-pixel pen's right and bottom lines inside
        // the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

TrayCompanion::TrayCompanion(AppStore *store, SessionController *session, QObject *parent)
    : QObject(parent), m_store(store), m_session(session)
{
    // The panel must exist first, since the menu's quit lambda and the icon's activation lambda
    // both use m_panel, and createTrayIcon needs m_trayMenu.
    buildPanel();
    buildTrayMenu();
    // Without a tray m_tray stays null: trayAvailable() reports false and showPanel anchors under
    // the pointer.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        createTrayIcon();
}

void TrayCompanion::createTrayIcon()
{
    m_tray = new QSystemTrayIcon(AppIcon::icon(), this);
    m_tray->setToolTip(BundleInfo::productName());
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a single or double click toggles the panel; other activations, such as the context
        // click, are left to the menu.
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
            return;
        if (m_panel->isVisible())
            m_panel->hide();
        else
            showPanel();
    });
    m_tray->show();
}

void TrayCompanion::buildTrayMenu()
{
    // The menu has no parent, so the destructor deletes it.
    m_trayMenu = new QMenu;
    const QString product = BundleInfo::productName();
    QAction *open = m_trayMenu->addAction(QStringLiteral("Open %1").arg(product));
    connect(open, &QAction::triggered, this, &TrayCompanion::windowRequested);
    m_trayMenu->addSeparator();
    // Once every window is closed into the tray, this is the way out.
    QAction *quit = m_trayMenu->addAction(QStringLiteral("Quit %1").arg(product));
    connect(quit, &QAction::triggered, this, [this] {
        m_panel->hide();
        emit quitRequested();
    });
}

TrayCompanion::~TrayCompanion()
{
    // The icon goes before the menu it shows.
    delete m_tray;
    m_tray = nullptr;
    delete m_trayMenu;
    // m_ownSettings is a QPointer, so data() is null if the window is already gone, and deleting
    // null does nothing.
    delete m_ownSettings.data();
    // Deleting the panel also deletes its child widgets, including every project row.
    delete m_panel;
}

QWidget *TrayCompanion::panel()
{
    return m_panel;
}

bool TrayCompanion::trayAvailable() const
{
    return m_tray != nullptr;
}

void TrayCompanion::showPanel()
{
    // Rows are brought up to date before the panel becomes visible.
    refreshList();
    // Beside the tray icon when there is one, else under the pointer; always fully on screen.
    QPoint anchor = QCursor::pos();
    // An empty tray geometry means the platform gave no position, so the pointer stays the anchor.
    const QRect trayRect = m_tray ? m_tray->geometry() : QRect();
    if (trayRect.isValid())
        anchor = QPoint(trayRect.center().x(), trayRect.bottom());
    QScreen *screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The panel is centred horizontally on the anchor, 4 px below it. For an anchor at (1000, 20)
    // the frame is 340×390 with its top-left at (830, 24).
    QRect frame(QPoint(anchor.x() - panelWidth / 2, anchor.y() + 4), QSize(panelWidth, panelHeight));
    if (screen) {
        const QRect available = screen->availableGeometry();
        if (frame.bottom() > available.bottom())
            frame.moveBottom(trayRect.isValid() ? trayRect.top() - 4 : available.bottom());
        // qMax keeps the upper bound at or above the lower one on a screen narrower than the
        // panel. With available x from 0 to 1919 and a left of 1730, the bound is 1919−340 = 1579,
        // so the panel moves left to 1579.
        frame.moveLeft(qBound(available.left(), frame.left(), qMax(available.left(), available.right() - panelWidth)));
        frame.moveTop(qBound(available.top(), frame.top(), qMax(available.top(), available.bottom() - panelHeight)));
    }
    m_panel->move(frame.topLeft());
    // A popup comes up on top with the keyboard by itself.
    m_panel->show();
}

std::vector<CompanionProjectRow *> TrayCompanion::projectRows() const
{
    std::vector<CompanionProjectRow *> rows;
    for (int index = 0; index < m_list->count(); ++index) {
        // The layout ends with a stretch item whose widget() is null; qobject_cast of null yields
        // null, so the stretch is skipped.
        if (auto *row = qobject_cast<CompanionProjectRow *>(m_list->itemAt(index)->widget()))
            rows.push_back(row);
    }
    return rows;
}

void TrayCompanion::buildPanel()
{
    m_panel = new CompanionPanel;
    // Icons are tinted from the panel's palette once, here at build time.
    const QPalette palette = m_panel->palette();
    auto *outer = new QVBoxLayout(m_panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("companionContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    outer->addWidget(content);

    column->addLayout(makeHeading(palette));
    column->addWidget(new Divider);
    column->addWidget(makeBreakRow(palette));
    column->addWidget(new Divider);
    // Stretch factor 1 gives the list all height left over by the other sections.
    column->addWidget(makeProjectList(), 1);
    column->addWidget(new Divider);
    column->addLayout(makeFooter(palette));

    // connectPanel runs only after every make* call has created the buttons it connects.
    connectPanel();
    refreshList();
}

QHBoxLayout *TrayCompanion::makeHeading(const QPalette &palette)
{
    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(16, 14, 12, 12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(BundleInfo::productName());
    title->setFont(DesignSystem::font(TextStyle::headline));
    auto *tagline = new ToneLabel(QStringLiteral("Jump back into flow"));
    tagline->setFont(DesignSystem::font(TextStyle::footnote));
    titles->addWidget(title);
    titles->addWidget(tagline);
    heading->addLayout(titles, 1);
    m_settings = DesignSystem::iconButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), palette, 18);
    heading->addWidget(m_settings, 0, Qt::AlignVCenter);
    return heading;
}

QWidget *TrayCompanion::makeProjectList()
{
    auto *listHost = new QWidget;
    listHost->setAutoFillBackground(false);
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(8, 8, 8, 8);
    m_list->setSpacing(4);
    // Rows are inserted before this stretch, so they pack at the top of the list.
    m_list->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable scroll widget follows the viewport's width, and the horizontal bar is off, so
    // rows never scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(listHost);
    // The viewport is left unfilled so the panel's background and glow show through.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QHBoxLayout *TrayCompanion::makeFooter(const QPalette &palette)
{
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(10, 6, 10, 8);
    m_capture = new QPushButton(QStringLiteral("Capture Clipboard"));
    m_capture->setFlat(true);
    m_capture->setCursor(Qt::PointingHandCursor);
    m_capture->setIcon(
        SymbolCatalog::icon(QStringLiteral("doc.on.clipboard"), DesignSystem::secondaryColor(palette), 14));
    m_capture->setIconSize(QSize(14, 14));
    m_capture->setFont(DesignSystem::font(TextStyle::footnote));
    QPalette quiet = m_capture->palette();
    quiet.setColor(QPalette::ButtonText, DesignSystem::secondaryColor(palette));
    m_capture->setPalette(quiet);
    footer->addWidget(m_capture);
    footer->addStretch(1);
    m_quit = DesignSystem::iconButton(QStringLiteral("power"), QStringLiteral("Quit %1").arg(BundleInfo::productName()),
                                      palette, 15);
    footer->addWidget(m_quit);
    return footer;
}

QWidget *TrayCompanion::makeBreakRow(const QPalette &palette)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 16, 4);
    layout->setSpacing(6);
    m_break = new QPushButton;
    m_break->setObjectName(QStringLiteral("breakButton"));
    m_break->setFlat(true);
    m_break->setIcon(SymbolCatalog::icon(QStringLiteral("bookmark.fill"), palette.color(QPalette::WindowText), 16));
    m_break->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 8px;"));
    m_break->setCursor(Qt::PointingHandCursor);
    // The hint is the platform's own rendering of Ctrl+Alt+B.
    m_breakHint = new ToneLabel(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B).toString(QKeySequence::NativeText));
    m_breakHint->setFont(DesignSystem::font(TextStyle::footnote));
    layout->addWidget(m_break, 1);
    layout->addWidget(m_breakHint, 0, Qt::AlignVCenter);
    return row;
}

void TrayCompanion::setQuickPanel(QuickPanel *panel)
{
    m_quickPanel = panel;
    // Refreshes immediately so the break button's enabled state follows the new quick panel.
    if (m_panel)
        refreshBreak();
}

void TrayCompanion::refreshBreak()
{
    if (!m_break)
        return;
    // With no store there is no interrupted project, and the default text shows.
    const std::optional<Project> interrupted =
        m_store ? interruptedProject(m_store->projects()) : std::optional<Project>();
    m_break->setText(
        interrupted ? QStringLiteral("Return to %1").arg(QString(interrupted->name).replace(u'&', QStringLiteral("&&")))
                    : QStringLiteral("I’ll be right back…"));
    // The button is enabled only with a quick panel, a store that is not restoring, and a selected
    // project.
    m_break->setEnabled(m_quickPanel && m_store && !m_store->isRestoring() && m_store->selectedProjectID().has_value());
    m_breakHint->setVisible(m_store && m_store->shortcutAvailable());
}

void TrayCompanion::connectPanel()
{
    connect(m_break, &QPushButton::clicked, this, [this] {
        // The popup hides even when there is no quick panel to act.
        m_panel->hide();
        if (m_quickPanel)
            m_quickPanel->interruptOrReturn();
    });
    connect(m_settings, &QToolButton::clicked, this, &TrayCompanion::openSettings);
    connect(m_capture, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->actions().captureClipboard(std::nullopt, ShelfActions::Announce::yes);
    });
    connect(m_quit, &QToolButton::clicked, this, [this] {
        m_panel->hide();
        emit quitRequested();
    });

    if (m_store) {
        // projectsReplaced and selectedProjectIDChanged appear in both lists, so each such signal
        // runs both refreshes.
        for (auto signal : {&AppStore::projectsReplaced, &AppStore::searchTextChanged,
                            &AppStore::selectedProjectIDChanged, &AppStore::libraryUnavailableChanged})
            connect(m_store, signal, this, &TrayCompanion::refreshList);
        for (auto signal : {&AppStore::projectsReplaced, &AppStore::selectedProjectIDChanged,
                            &AppStore::isRestoringChanged, &AppStore::shortcutAvailableChanged})
            connect(m_store, signal, this, &TrayCompanion::refreshBreak);
        // Rows show a project's identity and whether it is active; the break lives in continuity.
        connect(m_store, &AppStore::projectChanged, this, [this](QUuid, AppStore::Parts parts) {
            // Changes to other parts of a project leave the list and the break row alone.
            if (parts & (AppStore::Part::identity | AppStore::Part::continuity)) {
                refreshList();
                refreshBreak();
            }
        });
    }
    // Runs once here so the button has its text and state even without a store.
    refreshBreak();
}

void TrayCompanion::refreshList()
{
    // The objectName was set in buildPanel. Without a store, or with the library unavailable, the
    // whole content area is disabled.
    m_panel->findChild<QWidget *>(QStringLiteral("companionContent"))
        ->setEnabled(m_store && !m_store->libraryUnavailable());

    std::vector<QUuid> wanted;
    if (m_store) {
        for (const Project *project : m_store->filteredProjectPointers()) {
            // With ten filtered projects, the first six are kept.
            if (int(wanted.size()) == maximumListedProjects)
                break;
            wanted.push_back(project->id);
        }
    }

    std::vector<CompanionProjectRow *> rows = projectRows();
    // The four-iterator std::equal also compares lengths, so a different count counts as a change.
    const bool sameRows = std::equal(rows.begin(), rows.end(), wanted.begin(), wanted.end(),
                                     [](CompanionProjectRow *row, const QUuid &id) { return row->projectID() == id; });
    if (sameRows) {
        for (CompanionProjectRow *row : rows)
            row->refresh();
        return;
    }

    // A row may be the one whose click led here, so old rows go once control is back in the event loop.
    for (CompanionProjectRow *row : rows) {
        // Hiding the row takes it off screen at once, because deleteLater only deletes it later.
        m_list->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    for (size_t index = 0; index < wanted.size(); ++index)
        m_list->insertWidget(int(index), new CompanionProjectRow(m_store, m_session, wanted[index]));
}

void TrayCompanion::openSettings()
{
    m_panel->hide();
    // If any receiver is connected, settings are left to it.
    if (isSignalConnected(QMetaMethod::fromSignal(&TrayCompanion::settingsRequested))) {
        emit settingsRequested();
        return;
    }
    // Because the QPointer clears when the window is deleted, a deleted window is built anew;
    // otherwise the same one is reused. With no store, the updater passed is null.
    if (!m_ownSettings)
        m_ownSettings = new SettingsWindow(m_store, m_store ? m_store->updater() : nullptr);
    // show, raise and activateWindow bring an existing window to the front as well as opening a
    // new one.
    m_ownSettings->show();
    m_ownSettings->raise();
    m_ownSettings->activateWindow();
}
