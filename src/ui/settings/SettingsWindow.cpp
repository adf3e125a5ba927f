/*
 * Builds the settings window's five pages (General, Restore, Updates, Privacy, About) and a strip
 * of symbol buttons that swaps between them, since the tab widget's own bar stays hidden. Each
 * switch is bound to one field of the store's settings: a click copies the settings, changes that
 * field and writes them back, and the store's change signal runs refresh(), which sets every
 * switch to what the store now holds. The Updates tab follows the update service's error signal.
 * The About page is rebuilt from desktop facts only while it is the visible page.
 */
#include "ui/settings/SettingsWindow.h"

#include "BundleInfo.h"
#include "library/LibraryFile.h"
#include "store/AppStore.h"
#include "ui/widgets/AppBackground.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Divider.h"
#include "ui/widgets/FormGroup.h"
#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/ToggleSwitch.h"
#include "ui/widgets/ToneLabel.h"
#include "updates/UpdateService.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

namespace {

// A folder as a user would type it: the home folder as "~".
QString shownPath(const QString &path)
{
    const QString home = QDir::homePath();
    // The trailing slash keeps a sibling such as "/home/username2" from matching "/home/username",
    // and also leaves the home folder itself spelled in full; "/home/user/.local/x" becomes
    // "~/.local/x".
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// A form page: groups stacked from the top, scrolling when the fonts are large.
QWidget *formPage(const QList<QWidget *> &groups)
{
    // The content widget is handed to the scroll area below, which takes ownership of it.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 18, 28, 18);
    column->setSpacing(18);
    for (QWidget *group : groups)
        column->addWidget(group);
    column->addStretch(1);

    // Resizable content follows the viewport's width, and with the horizontal bar off, only
    // vertical scrolling is possible when large fonts make the groups taller than the window.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // Both layers stay transparent so the window's AppBackground shows through the page.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

ToggleSwitch *makeSwitch(const QString &title)
{
    auto *toggle = new ToggleSwitch;
    // Not drawn; names the switch for assistive technology and for anyone looking it up.
    toggle->setText(title);
    toggle->setAccessibleName(title);
    return toggle;
}

// The tab strip of the settings window: symbol above title, one pressed at a time.
QToolButton *tabButton(const QString &title, const QString &symbol, const QPalette &palette)
{
    auto *button = new QToolButton;
    button->setText(title);
    button->setIcon(SymbolCatalog::icon(symbol, DesignSystem::secondaryColor(palette), 22));
    button->setIconSize(QSize(22, 22));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setMinimumWidth(72);
    button->setFont(DesignSystem::font(TextStyle::callout));
    return button;
}

// A switch writes the one field it stands for into a copy of the store's settings at once.
void bindSwitch(AppStore *store, ToggleSwitch *toggle, std::function<void(AppSettings &, bool)> write)
{
    // Reads the whole settings object at click time, so the other fields keep whatever the store
    // holds then. Only clicked is bound: a programmatic setChecked from refresh() never writes
    // back. With the store as context, the connection goes away when the store does.
    QObject::connect(toggle, &QAbstractButton::clicked, store, [store, write = std::move(write)](bool on) {
        AppSettings settings = store->settings();
        write(settings, on);
        store->setSettings(settings);
    });
}

} // namespace

// The updater comes from the argument first and from the store second; with neither, m_updater
// stays null and the Updates tab shows no error and disables its button.
SettingsWindow::SettingsWindow(AppStore *store, UpdateService *updater, QWidget *parent)
    : QWidget(parent), m_store(store), m_updater(updater ? updater : (store ? store->updater() : nullptr))
{
    // A window of its own even when given a parent, which then only ties their lifetimes.
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("%1 Settings").arg(BundleInfo::productName()));
    setFixedSize(windowWidth, windowHeight);

    // Order matters: buildTabs creates the switches and the About page, the strip reads the tab
    // titles, and connectStore binds switches that must already exist. Only then does refresh()
    // set their states.
    buildTabs();
    buildLayout(makeTabStrip());
    connectStore();
    // Without an updater, refreshUpdates still runs once below to disable the Check button.
    if (m_updater)
        connect(m_updater, &UpdateService::updateErrorChanged, this, &SettingsWindow::refreshUpdates);
    refresh();
    refreshUpdates();
}

void SettingsWindow::buildTabs()
{
    m_tabs = new QTabWidget;
    // Hidden because the strip from makeTabStrip does the switching; the tab titles and icons
    // added here are still what the strip reads.
    m_tabs->tabBar()->hide();
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(makeGeneralTab(),
                   SymbolCatalog::icon(QStringLiteral("gearshape"), palette().color(QPalette::WindowText), 18),
                   QStringLiteral("General"));
    m_tabs->addTab(makeRestoreTab(),
                   SymbolCatalog::icon(QStringLiteral("play.circle"), palette().color(QPalette::WindowText), 18),
                   QStringLiteral("Restore"));
    m_tabs->addTab(
        makeUpdatesTab(),
        SymbolCatalog::icon(QStringLiteral("arrow.triangle.2.circlepath"), palette().color(QPalette::WindowText), 18),
        QStringLiteral("Updates"));
    m_tabs->addTab(makePrivacyTab(),
                   SymbolCatalog::icon(QStringLiteral("lock.shield"), palette().color(QPalette::WindowText), 18),
                   QStringLiteral("Privacy"));
    m_tabs->addTab(makeAboutTab(),
                   SymbolCatalog::icon(QStringLiteral("info.circle"), palette().color(QPalette::WindowText), 18),
                   QStringLiteral("About"));
    // Connected after all pages exist, so adding the tabs does not trigger a rebuild. Switching to
    // About fills it, and refreshAbout ignores every other page.
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsWindow::refreshAbout);
}

QWidget *SettingsWindow::makeTabStrip()
{
    // The symbols with their titles, centred like a settings toolbar.
    auto *strip = new QWidget;
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 8, 0, 6);
    stripLayout->setSpacing(4);
    stripLayout->addStretch(1);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    // Indexed by tab position, so this list must follow the order of addTab calls in buildTabs,
    // one symbol per tab.
    const QStringList symbols{QStringLiteral("gearshape"), QStringLiteral("play.circle"),
                              QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("lock.shield"),
                              QStringLiteral("info.circle")};
    for (int index = 0; index < m_tabs->count(); ++index) {
        QToolButton *button = tabButton(m_tabs->tabText(index), symbols[index], palette());
        // The button's id equals its tab index, so idClicked can be passed straight to
        // setCurrentIndex.
        group->addButton(button, index);
        stripLayout->addWidget(button);
    }
    stripLayout->addStretch(1);
    // Matches the tab widget's first page, which is current after the first addTab.
    group->button(0)->setChecked(true);
    connect(group, &QButtonGroup::idClicked, m_tabs, &QTabWidget::setCurrentIndex);
    // Keeps the pressed button in step when the page changes some other way. Calling setChecked
    // does not emit idClicked, so the two connections do not call each other in a loop.
    connect(m_tabs, &QTabWidget::currentChanged, group, [group](int index) {
        if (QAbstractButton *button = group->button(index))
            button->setChecked(true);
    });
    return strip;
}

void SettingsWindow::buildLayout(QWidget *strip)
{
    auto *background = new AppBackground;
    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(strip);
    column->addWidget(new Divider);
    column->addWidget(m_tabs, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
}

void SettingsWindow::connectStore()
{
    if (!m_store)
        return;
    // Each lambda names the single field its switch stands for; the same pairs are read back, in
    // the same order, in refresh().
    bindSwitch(m_store, m_showInTray, [](AppSettings &s, bool on) { s.showInTray = on; });
    // Stored as an explicit true or false from now on, never "not set" again.
    bindSwitch(m_store, m_clipboardCapture, [](AppSettings &s, bool on) { s.clipboardCaptureOptIn = on; });
    bindSwitch(m_store, m_confirmCommands, [](AppSettings &s, bool on) { s.confirmBeforeRunningCommands = on; });
    bindSwitch(m_store, m_restoreFolders, [](AppSettings &s, bool on) { s.restoreFolders = on; });
    bindSwitch(m_store, m_restoreLinks, [](AppSettings &s, bool on) { s.restoreLinks = on; });
    bindSwitch(m_store, m_restoreDocuments, [](AppSettings &s, bool on) { s.restoreDocuments = on; });
    connect(m_store, &AppStore::settingsChanged, this, &SettingsWindow::refresh);
    connect(m_store, &AppStore::libraryUnavailableChanged, this, &SettingsWindow::refresh);
}

QWidget *SettingsWindow::makeGeneralTab()
{
    m_showInTray = makeSwitch(QStringLiteral("Show in the system tray"));
    m_clipboardCapture = makeSwitch(QStringLiteral("Capture the current clipboard when switching projects"));
    m_confirmCommands = makeSwitch(QStringLiteral("Confirm before running saved commands"));

    auto *app = new FormGroup(BundleInfo::productName());
    // The row label reuses the switch's text, so the visible label and the accessible name are the
    // same string.
    app->addRow(m_showInTray->text(), m_showInTray);
    app->addRow(m_clipboardCapture->text(), m_clipboardCapture);

    auto *behavior = new FormGroup(QStringLiteral("Behavior"));
    behavior->addRow(m_confirmCommands->text(), m_confirmCommands);
    // NativeText writes the keys in the platform's form, for example "Ctrl+Shift+R" on Linux and
    // Windows. The label only describes the shortcut and binds nothing.
    const QString resumeKeys = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R).toString(QKeySequence::NativeText);
    auto *shortcut = new ToneLabel(resumeKeys + QStringLiteral(" — Resume project"));
    shortcut->setFont(DesignSystem::font(TextStyle::body));
    shortcut->setTextInteractionFlags(Qt::TextSelectableByMouse);
    behavior->addRow(QStringLiteral("Keyboard shortcut"), shortcut);

    return formPage({app, behavior});
}

QWidget *SettingsWindow::makeRestoreTab()
{
    m_restoreFolders = makeSwitch(QStringLiteral("Open folders in the file manager"));
    m_restoreLinks = makeSwitch(QStringLiteral("Open browser tabs"));
    m_restoreDocuments = makeSwitch(QStringLiteral("Open pinned documents"));

    auto *resuming = new FormGroup(QStringLiteral("When resuming a project"));
    for (ToggleSwitch *toggle : {m_restoreFolders, m_restoreLinks, m_restoreDocuments})
        resuming->addRow(toggle->text(), toggle);

    auto *noteGroup = new FormGroup;
    auto *note = new ToneLabel(QStringLiteral("Commands run only when individually marked “Run on restore.” This keeps "
                                              "project switching predictable."));
    note->setFont(DesignSystem::font(TextStyle::footnote));
    note->setWordWrap(true);
    note->setContentsMargins(12, 9, 12, 9);
    noteGroup->addWidget(note);

    return formPage({resuming, noteGroup});
}

QWidget *SettingsWindow::makeUpdatesTab()
{
    auto *updates = new FormGroup(QStringLiteral("Software Updates"));
    m_installedVersion =
        new ToneLabel(QStringLiteral("%1 (%2)").arg(AppStore::currentVersion()).arg(AppStore::currentBuild()));
    m_installedVersion->setFont(DesignSystem::font(TextStyle::body));
    m_installedVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    updates->addRow(QStringLiteral("Installed version"), m_installedVersion);

    m_updateError = new ToneLabel;
    m_updateError->setFont(DesignSystem::font(TextStyle::callout));
    m_updateError->setWordWrap(true);
    m_updateError->setContentsMargins(12, 9, 12, 9);
    m_updateError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    updates->addWidget(m_updateError);

    auto *buttonRow = new QWidget;
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(12, 7, 12, 7);
    m_checkForUpdates = new QPushButton(QStringLiteral("Check for Updates…"));
    buttonLayout->addWidget(m_checkForUpdates);
    buttonLayout->addStretch(1);
    updates->addWidget(buttonRow);
    // m_updater is a guarded pointer, so it is checked again on each click in case the service was
    // destroyed after the window was built.
    connect(m_checkForUpdates, &QPushButton::clicked, this, [this] {
        if (m_updater)
            m_updater->checkForUpdates();
    });

    return formPage({updates});
}

QWidget *SettingsWindow::makePrivacyTab()
{
    auto *column = new QWidget;
    // A fixed width lets the wrapped text measure its height for the width it really gets.
    column->setFixedWidth(430);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *shield = new QLabel;
    // Passing the device pixel ratio renders the 54-point symbol at the screen's real resolution,
    // so it stays sharp on high-density displays.
    shield->setPixmap(SymbolCatalog::pixmap(QStringLiteral("lock.shield.fill"), DesignSystem::indigo(palette()), 54,
                                            devicePixelRatioF()));
    shield->setAlignment(Qt::AlignHCenter);
    layout->addWidget(shield);

    auto *title = new QLabel(QStringLiteral("Your context stays on this computer"));
    title->setFont(DesignSystem::font(TextStyle::title2, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);

    auto *text = new ToneLabel(
        QStringLiteral("Projects, clipboard snippets, commands, and file paths are saved locally "
                       "in %1. %2 has no account, analytics, or cloud sync "
                       "by default.")
            .arg(shownPath(QFileInfo(LibraryFile::defaultLocation()).absolutePath()), BundleInfo::productName()));
    text->setFont(DesignSystem::font(TextStyle::body));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);

    auto *badges = new QHBoxLayout;
    badges->setSpacing(22);
    badges->addStretch(1);
    const QList<std::pair<QString, QString>> items{
        {QStringLiteral("No tracking"), QStringLiteral("eye.slash.fill")},
        {QStringLiteral("Local storage"), QStringLiteral("internaldrive.fill")},
        {QStringLiteral("You stay in control"), QStringLiteral("hand.raised.fill")}};
    for (const auto &[label, symbol] : items) {
        auto *badge = new QHBoxLayout;
        badge->setSpacing(5);
        auto *icon = new QLabel;
        icon->setPixmap(
            SymbolCatalog::pixmap(symbol, DesignSystem::secondaryColor(palette()), 14, devicePixelRatioF()));
        auto *caption = new ToneLabel(label);
        caption->setFont(DesignSystem::font(TextStyle::footnote, QFont::Medium));
        badge->addWidget(icon);
        badge->addWidget(caption);
        badges->addLayout(badge);
    }
    badges->addStretch(1);
    layout->addSpacing(4);
    layout->addLayout(badges);

    // Stretches on all four sides centre the fixed-width column both ways within the page margins.
    auto *page = new QWidget;
    auto *centred = new QVBoxLayout(page);
    centred->setContentsMargins(28, 18, 28, 18);
    auto *across = new QHBoxLayout;
    across->addStretch(1);
    across->addWidget(column);
    across->addStretch(1);
    centred->addStretch(1);
    centred->addLayout(across);
    centred->addStretch(1);
    return page;
}

QWidget *SettingsWindow::makeAboutTab()
{
    // A heading with the Copy button, then the rows, made when the tab is shown (refreshAbout).
    auto *content = new QWidget;
    m_factsColumn = new QVBoxLayout(content);
    m_factsColumn->setContentsMargins(0, 0, 0, 0);
    m_factsColumn->setSpacing(6);

    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(12, 0, 0, 0);
    auto *caption = new ToneLabel(QStringLiteral("What %1 found on this desktop").arg(BundleInfo::productName()));
    caption->setFont(DesignSystem::font(TextStyle::subheadline, QFont::DemiBold));
    m_copyFacts = new QPushButton(QStringLiteral("Copy"));
    m_copyFacts->setToolTip(QStringLiteral("Copy these lines as “corvane doctor” prints them"));
    heading->addWidget(caption, 1);
    heading->addWidget(m_copyFacts);
    m_factsColumn->addLayout(heading);
    // Joins the lines from the last refreshAbout with newlines and ends with one more, so the
    // lines "a" and "b" copy as "a\nb\n".
    connect(m_copyFacts, &QPushButton::clicked, this, [this] {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(m_factLines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    });
    // The scroll page is what the tab widget holds, so this is the pointer refreshAbout and
    // refresh compare with the current or each page.
    m_aboutTab = formPage({content});
    return m_aboutTab;
}

void SettingsWindow::setFactsSource(FactsSource source)
{
    m_factsSource = std::move(source);
    refreshAbout();
}

void SettingsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshAbout();
}

void SettingsWindow::refreshAbout()
{
    // Reading facts only while About is the visible page keeps switching other tabs, and building
    // the window, from doing that work.
    if (!m_aboutTab || m_tabs->currentWidget() != m_aboutTab || !isVisible())
        return;
    // A source set by setFactsSource takes precedence over the live facts read from the store.
    // With neither, the list stays empty and an empty group replaces the rows.
    QList<DesktopFacts::Fact> facts;
    if (m_factsSource)
        facts = m_factsSource();
    else if (m_store)
        facts = DesktopFacts::live(*m_store);
    m_factLines = DesktopFacts::lines(facts);

    auto *group = new FormGroup;
    for (const DesktopFacts::Fact &fact : std::as_const(facts)) {
        // Title and value side by side, the value taking the width: paths and reasons are long.
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 5, 12, 5);
        layout->setSpacing(12);
        // A row title reads as one; the copied lines keep the command's labels.
        auto *title = new QLabel(fact.label.left(1).toUpper() + fact.label.mid(1));
        title->setFont(DesignSystem::font(TextStyle::callout));
        title->setFixedWidth(112);
        title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto *value = new ToneLabel(fact.value);
        value->setFont(DesignSystem::font(TextStyle::callout));
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(title);
        layout->addWidget(value, 1);
        group->addWidget(row);
    }
    // m_factsGroup is a guarded pointer, so the first time it is null and the delete does nothing.
    // Later, deleting the old group also removes it from the column before the new one is appended
    // below the heading.
    delete m_factsGroup;
    m_factsGroup = group;
    m_factsColumn->addWidget(group);
}

void SettingsWindow::refresh()
{
    if (!m_store)
        return;
    // The switches stay exactly what the store holds; a write that the store refuses shows as such.
    const AppSettings settings = m_store->settings();
    // The clipboard switch shows captureClipboardOnSwitch() rather than the stored field, which
    // stays unset until the user first clicks that switch.
    const std::vector<std::pair<ToggleSwitch *, bool>> values{
        {m_showInTray, settings.showInTray},
        {m_clipboardCapture, settings.captureClipboardOnSwitch()},
        {m_confirmCommands, settings.confirmBeforeRunningCommands},
        {m_restoreFolders, settings.restoreFolders},
        {m_restoreLinks, settings.restoreLinks},
        {m_restoreDocuments, settings.restoreDocuments},
    };
    for (const auto &[toggle, value] : values) {
        // Blocks the switch's signals so toggled is not emitted while the store's state is copied
        // in.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(value);
    }
    // Without a library nothing can be set; About still says why, and copies it.
    for (int index = 0; index < m_tabs->count(); ++index) {
        // The About page stays enabled even when the library is unavailable, so its facts can
        // still be read and copied.
        if (QWidget *page = m_tabs->widget(index); page != m_aboutTab)
            page->setEnabled(!m_store->libraryUnavailable());
    }
}

void SettingsWindow::refreshUpdates()
{
    // No updater counts as no error.
    const std::optional<QString> error = m_updater ? m_updater->updateError() : std::nullopt;
    m_updateError->setText(error.value_or(QString()));
    // Visibility follows whether an error exists, not whether its text is empty: an error with
    // empty text still shows the label.
    m_updateError->setVisible(error.has_value());
    m_checkForUpdates->setEnabled(m_updater != nullptr);
}
