/*
 * The desktop settings window, a drawn toggle switch, the project identity sheet and the tray
 * companion: a popup panel listing projects with resume and pause actions. SettingsWindow shows
 * four form pages in a QTabWidget whose own tab bar is hidden; an exclusive row of tool buttons
 * drives it instead. Each switch writes one field into the store's settings on click, and refresh
 * copies the stored values back whenever settings change. MenuBarCompanion owns the parentless
 * panel and toggles it from the tray icon. Its refreshList keeps one CompanionProjectRow per
 * listed project, reusing the rows when the ids and their order are unchanged and replacing them
 * all otherwise.
 */
#include "ui/settings/SettingsAndMenu.h"

#include "BundleInfo.h"
#include "library/LibraryFile.h"
#include "model/ProjectRecords.h"
#include "store/AppStore.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/FlowLayout.h"
#include "ui/widgets/SymbolCatalog.h"
#include "updates/UpdateService.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

namespace {

// Builds a colour from the accent's red, green and blue fractions.
QColor accentColor(AccentColor accent)
{
    const AccentColors::Rgb rgb = AccentColors::color(accent);
    return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue));
}

// Works on a copy, so the caller's colour is untouched; alpha 0.2 is about 51 out of 255.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Upper-cases the first character only ("abc" becomes "Abc"); an empty string comes back as it is.
QString capitalised(const QString &text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

// A hairline that separates parts of a screen; drawn in a tone of the palette so it suits either theme.
class Divider final : public QWidget {
public:
    // The inset shifts the line's left end only; the widget is one pixel tall and takes the full
    // width.
    explicit Divider(QWidget *parent = nullptr, int inset = 0) : QWidget(parent), m_inset(inset)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The line runs from the inset to the right edge, white at alpha 28 on dark palettes and
        // black at alpha 24 on light ones.
        painter.fillRect(QRect(m_inset, 0, width() - m_inset, 1),
                         DesignSystem::isDark(palette()) ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 24));
    }

private:
    int m_inset;
};

// A folder as a user would type it: the home folder as "~".
QString shownPath(const QString &path)
{
    // The slash is required: with home "/home/me", "/home/me/src" becomes "~/src", while
    // "/home/me" itself and "/home/meg/x" stay unchanged.
    const QString home = QDir::homePath();
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// One group of a settings form: an optional caption above a rounded card whose rows are separated by
// hairlines.
class FormGroup final : public QWidget {
public:
    // The caption label exists only for a non-empty caption; with no caption the card starts at
    // the top.
    explicit FormGroup(const QString &caption = {}, QWidget *parent = nullptr) : QWidget(parent)
    {
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(6);
        if (!caption.isEmpty()) {
            auto *label = new ToneLabel(caption);
            label->setFont(DesignSystem::font(TextStyle::subheadline, QFont::DemiBold));
            label->setContentsMargins(12, 0, 0, 0);
            outer->addWidget(label);
        }
        // The card paints the rounded background; rows go into its vertical layout with no
        // spacing, so hairlines alone separate them.
        m_card = new RowsBackground;
        m_rows = new QVBoxLayout(m_card);
        m_rows->setContentsMargins(0, 2, 0, 2);
        m_rows->setSpacing(0);
        outer->addWidget(m_card);
    }

    // A label on the left and a control or value on the right.
    void addRow(const QString &title, QWidget *trailing)
    {
        auto *row = new QWidget;
        // Rows are at least 36 points tall. The title takes the spare width, which pushes the
        // trailing control to the right edge.
        row->setMinimumHeight(36);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 4, 12, 4);
        auto *label = new QLabel(title);
        label->setFont(DesignSystem::font(TextStyle::body));
        layout->addWidget(label, 1);
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
        addWidget(row);
    }

    void addWidget(QWidget *widget)
    {
        // The count includes earlier dividers. Any widget after the first gets a hairline above
        // it, inset 12 to line up with the rows' 12-point text margin.
        if (m_rows->count() > 0)
            m_rows->addWidget(new Divider(nullptr, 12));
        m_rows->addWidget(widget);
    }

private:
    class RowsBackground final : public QWidget {
    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const bool dark = DesignSystem::isDark(palette());
            // A half-pixel inset puts the one-pixel outline on whole pixels, so it stays sharp.
            const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            const QPainterPath path = DesignSystem::continuousRoundedRect(bounds, 8);
            painter.fillPath(path, dark ? QColor(255, 255, 255, 14) : QColor(255, 255, 255, 170));
            painter.setPen(QPen(dark ? QColor(255, 255, 255, 22) : QColor(0, 0, 0, 22), 1));
            painter.drawPath(path);
        }
    };

    QWidget *m_card;
    QVBoxLayout *m_rows;
};

// A form page: groups stacked from the top, scrolling when the fonts are large.
QWidget *formPage(const QList<QWidget *> &groups)
{
    // Returns the scroll area itself, not the content. Stretch at the end keeps the groups at the
    // top.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 18, 28, 18);
    column->setSpacing(18);
    for (QWidget *group : groups)
        column->addWidget(group);
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // Both layers are transparent, so the window's background shows through behind the groups.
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
    // Made checkable so one stays pressed; the constructor's exclusive QButtonGroup keeps it to
    // one at a time.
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

// A small round or square icon button drawn without the style's chrome.
QToolButton *iconButton(const QString &symbol, const QString &help, const QPalette &palette, int size = 18)
{
    // Tab focus only, so a mouse click does not move keyboard focus onto the button.
    auto *button = new QToolButton;
    button->setIcon(SymbolCatalog::icon(symbol, DesignSystem::secondaryColor(palette), size));
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    // An empty help string leaves the button without a tooltip or accessible name.
    if (!help.isEmpty()) {
        button->setToolTip(help);
        button->setAccessibleName(help);
    }
    return button;
}

// A circle filled with an accent's gradient, with a soft shadow in the same colour and a check mark
// over the project's current accent.
class AccentCircle final : public QAbstractButton {
public:
    // Circle size. The widget is 31 + 2 × 3 = 37 square, so the shadow drawn outside the circle
    // has room.
    static constexpr int diameter = 31;
    static constexpr int shadowRoom = 3;

    AccentCircle(AccentColor accent, QWidget *parent = nullptr) : QAbstractButton(parent), m_accent(accent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(diameter + 2 * shadowRoom, diameter + 2 * shadowRoom);
        const QString name = capitalised(AccentColors::rawValue(accent));
        setToolTip(name);
        setAccessibleName(name);
    }

    AccentColor accent() const { return m_accent; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = accentColor(m_accent);
        // The circle's top is one point higher than centred, giving the lowered shadow more space
        // below it.
        const QRectF circle(shadowRoom, shadowRoom - 1, diameter, diameter);
        // The shadow: the accent at 20 % fading out just past the circle's edge, a little lower.
        QRadialGradient shadow(circle.center() + QPointF(0, 2), diameter / 2.0 + shadowRoom);
        // With a radius of 18.5, the 0.8 stop lies at 14.8, inside the 15.5 circle. What shows is
        // a fade from 20 % under the rim to zero at 18.5.
        shadow.setColorAt(0.8, withAlpha(color, 0.2));
        shadow.setColorAt(1, withAlpha(color, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        // Same centre and radius as the gradient, so the ellipse ends where the shadow's alpha
        // reaches zero.
        painter.drawEllipse(circle.center() + QPointF(0, 2), diameter / 2.0 + shadowRoom, diameter / 2.0 + shadowRoom);
        painter.setBrush(DesignSystem::gradient(color, circle));
        painter.drawEllipse(circle);
        if (isChecked())
            SymbolCatalog::paint(painter, circle, QStringLiteral("checkmark"), Qt::white, 16);
        // The ring appears only after keyboard navigation, not after a mouse click.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(withAlpha(palette().color(QPalette::Highlight), 0.6), 2));
            painter.drawEllipse(circle.adjusted(-1, -1, 1, 1));
        }
    }

private:
    AccentColor m_accent;
};

// One square of the symbol picker. The current symbol is drawn in the accent colour on a tint of it,
// the others in the secondary colour on a faint tint.
class SymbolChoice final : public QAbstractButton {
public:
    static constexpr int side = 42;

    SymbolChoice(const QString &symbol, QWidget *parent = nullptr) : QAbstractButton(parent), m_symbol(symbol)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(side, side);
        setAccessibleName(symbol);
    }

    QString symbol() const { return m_symbol; }
    // Called on every square, checked or not, so any square that becomes checked already has the
    // current accent.
    void setAccent(const QColor &accent)
    {
        m_accent = accent;
        update();
    }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tone = isChecked() ? m_accent : DesignSystem::secondaryColor(palette());
        const QRectF bounds(rect());
        painter.setPen(Qt::NoPen);
        // Checked squares get a 20 % tint of the accent; the rest get 8 % of the secondary colour.
        painter.setBrush(withAlpha(tone, isChecked() ? 0.2 : 0.08));
        painter.drawPath(DesignSystem::continuousRoundedRect(bounds, 10));
        SymbolCatalog::paint(painter, bounds, m_symbol,
                             isChecked() ? m_accent : DesignSystem::secondaryColor(palette()), 19);
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(withAlpha(palette().color(QPalette::Highlight), 0.6), 2));
            // The ring sits one point inside the square with a 9-point radius, against the fill's
            // 10, so it follows the fill's curve.
            painter.drawPath(DesignSystem::continuousRoundedRect(bounds.adjusted(1, 1, -1, -1), 9));
        }
    }

private:
    QString m_symbol;
    QColor m_accent;
};

// The round resume/pause button of a companion row: the symbol in the accent colour on a 15 % tint.
class RoundActionButton final : public QToolButton {
public:
    // The button is a fixed 26-point circle; the row's text width is computed from this value.
    static constexpr int diameter = 26;

    explicit RoundActionButton(QWidget *parent = nullptr) : QToolButton(parent)
    {
        setFixedSize(diameter, diameter);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }

    // Sets the symbol, help text and accent together and repaints; it does not change the button's
    // visibility.
    void show(const QString &symbol, const QString &help, const QColor &accent)
    {
        m_symbol = symbol;
        m_accent = accent;
        setToolTip(help);
        setAccessibleName(help);
        update();
    }
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(rect());
        painter.setPen(Qt::NoPen);
        // Fill alpha rises from 15 % at rest to 22 % under the pointer and 28 % while pressed.
        // WA_Hover, set in the constructor, makes the button repaint as the pointer enters and
        // leaves.
        painter.setBrush(withAlpha(m_accent, isDown() ? 0.28 : underMouse() ? 0.22 : 0.15));
        painter.drawEllipse(circle);
        SymbolCatalog::paint(painter, circle, m_symbol, m_accent, 13);
    }

private:
    QString m_symbol;
    QColor m_accent;
};

// The companion's window: the window colour with the shared glow and a hairline edge, since a popup
// has no frame of its own.
class CompanionPanel final : public AppBackground {
public:
    CompanionPanel() : AppBackground(nullptr)
    {
        // Being a popup, the panel closes when the user clicks outside it, and it has no title
        // bar.
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        setWindowTitle(BundleInfo::productName());
        setFixedSize(MenuBarCompanion::panelWidth, MenuBarCompanion::panelHeight);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The shared background is painted first. The one-pixel rectangle is pulled in by one on
        // the right and bottom so those edges fall inside the widget.
        AppBackground::paintEvent(event);
        QPainter painter(this);
        painter.setPen(DesignSystem::isDark(palette()) ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 50));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

// ---------------------------------------------------------------------------------------- ToggleSwitch

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    // Checkable, so a click flips the state and emits clicked(bool) with the new value, which
    // bindSwitch relies on.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    // At 38 × 22, the track is 36 × 20 and the knob 16 across.
    return {38, 22};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset leaves a margin for the focus ring, which is drawn at the widget's edge.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    // On: the palette's highlight. Off: a faint white or black by theme. Disabled switches keep 45
    // % of either fill's alpha.
    QColor fill = isChecked() ? palette().color(QPalette::Highlight)
                              : (DesignSystem::isDark(palette()) ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 36));
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const qreal knob = track.height() - 4;
    // With the 38 × 22 hint, the track spans x 1 to 37. The knob's left edge is 37 − 2 − 16 = 19
    // when on and 1 + 2 = 3 when off.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    const QRectF knobRect(x, track.top() + 2, knob, knob);
    // A faint copy 0.7 points lower acts as the knob's drop shadow.
    painter.setBrush(QColor(0, 0, 0, 30));
    painter.drawEllipse(knobRect.translated(0, 0.7));
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(245, 245, 245));
    painter.drawEllipse(knobRect);

    // The ring is drawn only when focus came from the keyboard; its radius is one more than the
    // track's, so it follows the track's shape.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(palette().color(QPalette::Highlight), 0.5), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}

// ---------------------------------------------------------------------------------------- SettingsWindow

namespace {

// A switch writes the one field it stands for into a copy of the store's settings at once.
void bindSwitch(AppStore *store, ToggleSwitch *toggle, std::function<void(AppSettings &, bool)> write)
{
    // clicked fires for user presses, never for setChecked, so refresh can set switches without
    // causing writes. The store is the context object, so the connection ends when the store is
    // destroyed. The whole settings value is copied, changed in one field and written back.
    QObject::connect(toggle, &QAbstractButton::clicked, store, [store, write = std::move(write)](bool on) {
        AppSettings settings = store->settings();
        write(settings, on);
        store->setSettings(settings);
    });
}

} // namespace

// When no updater is passed, the store's own updater is used if there is a store; with neither,
// update checks stay disabled.
SettingsWindow::SettingsWindow(AppStore *store, UpdateService *updater, QWidget *parent)
    : QWidget(parent), m_store(store), m_updater(updater ? updater : (store ? store->updater() : nullptr))
{
    // A window of its own even when given a parent, which then only ties their lifetimes.
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("%1 Settings").arg(BundleInfo::productName()));
    // The window has a fixed size; formPage's scroll areas take up any overflow.
    setFixedSize(windowWidth, windowHeight);

    m_tabs = new QTabWidget;
    // The tab bar is hidden; the button strip built below switches the pages instead.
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

    // The tab strip: the four symbols with their titles, centred like a settings toolbar.
    auto *strip = new QWidget;
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 8, 0, 6);
    stripLayout->setSpacing(4);
    stripLayout->addStretch(1);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    // Indexed by tab position, so this list must follow the addTab order above and have at least
    // one entry per tab.
    const QStringList symbols{QStringLiteral("gearshape"), QStringLiteral("play.circle"),
                              QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("lock.shield")};
    for (int index = 0; index < m_tabs->count(); ++index) {
        QToolButton *button = tabButton(m_tabs->tabText(index), symbols[index], palette());
        group->addButton(button, index);
        stripLayout->addWidget(button);
    }
    stripLayout->addStretch(1);
    // Matches the QTabWidget, whose current page is the first one added.
    group->button(0)->setChecked(true);
    // Clicking a strip button selects its page. The reverse connection re-presses the right button
    // when the page changes by any other route.
    connect(group, &QButtonGroup::idClicked, m_tabs, &QTabWidget::setCurrentIndex);
    connect(m_tabs, &QTabWidget::currentChanged, group, [group](int index) {
        if (QAbstractButton *button = group->button(index))
            button->setChecked(true);
    });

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

    if (m_store) {
        // The switches exist by now because the tab builders above created them; binding before
        // those calls would dereference null pointers.
        bindSwitch(m_store, m_showMenuBar, [](AppSettings &s, bool on) { s.showMenuBar = on; });
        // Stored as an explicit true or false from now on, never "not set" again.
        bindSwitch(m_store, m_clipboardCapture, [](AppSettings &s, bool on) { s.clipboardCaptureOptIn = on; });
        bindSwitch(m_store, m_confirmCommands, [](AppSettings &s, bool on) { s.confirmBeforeRunningCommands = on; });
        bindSwitch(m_store, m_restoreFolders, [](AppSettings &s, bool on) { s.restoreFolders = on; });
        bindSwitch(m_store, m_restoreLinks, [](AppSettings &s, bool on) { s.restoreLinks = on; });
        bindSwitch(m_store, m_restoreDocuments, [](AppSettings &s, bool on) { s.restoreDocuments = on; });
        // A change from anywhere, including a write from one of these switches, is reflected back
        // into the switches.
        connect(m_store, &AppStore::settingsChanged, this, &SettingsWindow::refresh);
        connect(m_store, &AppStore::libraryUnavailableChanged, this, &SettingsWindow::refresh);
    }
    if (m_updater)
        connect(m_updater, &UpdateService::updateErrorChanged, this, &SettingsWindow::refreshUpdates);
    // Initial sync, so the switches and the update row show the store's state before the window
    // appears.
    refresh();
    refreshUpdates();
}

QWidget *SettingsWindow::makeGeneralTab()
{
    m_showMenuBar = makeSwitch(QStringLiteral("Show the menu-bar companion"));
    m_clipboardCapture = makeSwitch(QStringLiteral("Capture the current clipboard when switching projects"));
    m_confirmCommands = makeSwitch(QStringLiteral("Confirm before running saved commands"));

    auto *app = new FormGroup(BundleInfo::productName());
    // The row's visible title is the same text given to the switch for accessibility.
    app->addRow(m_showMenuBar->text(), m_showMenuBar);
    app->addRow(m_clipboardCapture->text(), m_clipboardCapture);

    auto *behavior = new FormGroup(QStringLiteral("Behavior"));
    behavior->addRow(m_confirmCommands->text(), m_confirmCommands);
    // Displays Ctrl+Shift+R in the platform's native notation. It is only a label; no shortcut is
    // registered here.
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

    // A group with no caption, used as a plain card around the explanatory note.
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
    // Shows the version with the build in parentheses, selectable so it can be copied.
    m_installedVersion =
        new ToneLabel(QStringLiteral("%1 (%2)").arg(AppStore::currentVersion()).arg(AppStore::currentBuild()));
    m_installedVersion->setFont(DesignSystem::font(TextStyle::body));
    m_installedVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    updates->addRow(QStringLiteral("Installed version"), m_installedVersion);

    // Hidden until refreshUpdates finds an error to show.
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
    // The check runs only with an updater; refreshUpdates also disables the button when there is
    // none.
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
    shield->setPixmap(SymbolCatalog::pixmap(QStringLiteral("lock.shield.fill"), DesignSystem::indigo(palette()), 54,
                                            devicePixelRatioF()));
    shield->setAlignment(Qt::AlignHCenter);
    layout->addWidget(shield);

    auto *title = new QLabel(QStringLiteral("Your context stays on this computer"));
    title->setFont(DesignSystem::font(TextStyle::title2, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);

    // Names the folder that holds the library file, with the home folder shortened to "~".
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
    // Each badge is a 14-point symbol next to its caption; the stretches on both sides centre the
    // row.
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

    // Stretches above and below and on both sides centre the fixed-width column in the page.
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

void SettingsWindow::refresh()
{
    // With no store, the switches keep their default unchecked state.
    if (!m_store)
        return;
    // The switches stay exactly what the store holds; a write that the store refuses shows as such.
    const AppSettings settings = m_store->settings();
    // The clipboard switch shows captureClipboardOnSwitch(), not the raw opt-in field, so an
    // opt-in that was never set still shows as a definite on or off.
    const std::vector<std::pair<ToggleSwitch *, bool>> values{
        {m_showMenuBar, settings.showMenuBar},
        {m_clipboardCapture, settings.captureClipboardOnSwitch()},
        {m_confirmCommands, settings.confirmBeforeRunningCommands},
        {m_restoreFolders, settings.restoreFolders},
        {m_restoreLinks, settings.restoreLinks},
        {m_restoreDocuments, settings.restoreDocuments},
    };
    for (const auto &[toggle, value] : values) {
        // setChecked would emit toggled; blocking signals keeps that change silent to anything
        // listening for it.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(value);
    }
    // While the library is unavailable, every page is disabled, so no setting can be changed.
    m_tabs->setEnabled(!m_store->libraryUnavailable());
}

void SettingsWindow::refreshUpdates()
{
    const std::optional<QString> error = m_updater ? m_updater->updateError() : std::nullopt;
    m_updateError->setText(error.value_or(QString()));
    // The row is shown whenever an error is present, even an empty one, and hidden when there is
    // none.
    m_updateError->setVisible(error.has_value());
    m_checkForUpdates->setEnabled(m_updater != nullptr);
}

// ---------------------------------------------------------------------------------------- ProjectEditorSheet

QStringList ProjectEditorSheet::symbols()
{
    // Fourteen names; this order decides the order of the picker squares and of symbolButtons().
    return {QStringLiteral("square.stack.3d.up.fill"),
            QStringLiteral("hammer.fill"),
            QStringLiteral("paintpalette.fill"),
            QStringLiteral("globe.americas.fill"),
            QStringLiteral("film.stack.fill"),
            QStringLiteral("music.note"),
            SymbolCatalog::birdSymbol(),
            QStringLiteral("shippingbox.fill"),
            QStringLiteral("lightbulb.fill"),
            QStringLiteral("chart.xyaxis.line"),
            QStringLiteral("book.closed.fill"),
            QStringLiteral("camera.fill"),
            QStringLiteral("sparkles"),
            QStringLiteral("leaf.fill")};
}

ProjectEditorSheet::ProjectEditorSheet(AppStore *store, QWidget *parent) : QDialog(parent), m_store(store)
{
    setWindowTitle(QStringLiteral("Project Identity"));
    // Window-modal: the sheet blocks input only to its parent window.
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);
    resize(540, 520);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 20, 18, 14);
    auto *heading = new QLabel(QStringLiteral("Project Identity"));
    heading->setFont(DesignSystem::font(TextStyle::largeTitle, QFont::Bold));
    header->addWidget(heading, 1);
    // A 22-point close button in the header, without the style's chrome.
    m_close = iconButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Close"), palette(), 22);
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    outer->addLayout(header);
    outer->addWidget(new Divider);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area gets stretch factor 1, so it takes all height left over by the header,
    // footer and hairlines.
    outer->addWidget(m_scroll, 1);

    outer->addWidget(new Divider);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(24, 12, 24, 14);
    footer->addStretch(1);
    m_done = DesignSystem::prominentButton(QStringLiteral("Done"));
    // Return presses Done even while a text field has focus.
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    footer->addWidget(m_done);
    outer->addLayout(footer);

    // Close and Done only dismiss the sheet, since the store already holds every edit.
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    if (m_store) {
        // Any project change or selection change triggers a refresh; refresh rebuilds only when
        // the selected id differs from the column's.
        connect(m_store, &AppStore::projectsChanged, this, &ProjectEditorSheet::refresh);
        connect(m_store, &AppStore::selectedProjectIDChanged, this, &ProjectEditorSheet::refresh);
    }
    // Builds the column for the current selection before the sheet is shown.
    refresh();
}

QLineEdit *ProjectEditorSheet::nameField() const
{
    // The editing column is null while no project is selected; the accessors then return null or
    // an empty list.
    return m_column ? m_name : nullptr;
}

QLineEdit *ProjectEditorSheet::subtitleField() const
{
    return m_column ? m_subtitle : nullptr;
}

SymbolTile *ProjectEditorSheet::symbolTile() const
{
    return m_column ? m_tile : nullptr;
}

QList<QAbstractButton *> ProjectEditorSheet::accentButtons() const
{
    return m_column ? m_accentButtons : QList<QAbstractButton *>();
}

QList<QAbstractButton *> ProjectEditorSheet::symbolButtons() const
{
    return m_column ? m_symbolButtons : QList<QAbstractButton *>();
}

bool ProjectEditorSheet::editSelected(const std::function<void(Project &)> &change)
{
    // False with no store or no selection; otherwise updateProject's result. The callers ignore
    // it.
    if (!m_store)
        return false;
    const std::optional<QUuid> selected = m_store->selectedProjectID();
    return selected && m_store->updateProject(*selected, change);
}

void ProjectEditorSheet::rebuildColumn()
{
    // Cleared before the old column is released, so no member is left pointing into it.
    m_name = nullptr;
    m_subtitle = nullptr;
    m_tile = nullptr;
    m_accentButtons.clear();
    m_symbolButtons.clear();
    // The old column may be the sender of the edit that got us here; let it finish first.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_column = nullptr;

    // The selected project is taken as a copy, so the values used to build the column stay fixed
    // while it is built.
    const std::optional<Project> project = m_store ? m_store->selectedProject() : std::nullopt;
    if (!project) {
        // A null id records that the column belongs to no project.
        m_columnProject = QUuid();
        return;
    }
    m_columnProject = project->id;

    m_column = new QWidget;
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(22);

    // Tile, name and description.
    auto *identity = new QHBoxLayout;
    identity->setSpacing(16);
    // A 72-point tile in the project's symbol and accent, refreshed in place afterwards.
    m_tile = new SymbolTile(project->symbol, accentColor(project->accent), 72);
    identity->addWidget(m_tile, 0, Qt::AlignTop);
    auto *fields = new QVBoxLayout;
    fields->setSpacing(8);
    m_name = new QLineEdit;
    m_name->setPlaceholderText(QStringLiteral("Project name"));
    m_name->setFrame(false);
    m_name->setFont(DesignSystem::font(TextStyle::title, QFont::DemiBold));
    // A transparent base lets the frameless name field blend into the sheet like a heading.
    QPalette clear = m_name->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_name->setPalette(clear);
    // Lines the name's first letter up with the description's, which sits inside a border.
    m_name->setTextMargins(6, 0, 0, 0);
    m_subtitle = new QLineEdit;
    m_subtitle->setPlaceholderText(QStringLiteral("Short description"));
    m_subtitle->setFont(DesignSystem::font(TextStyle::body));
    // The border tone is picked once, from the palette when the column is built.
    m_subtitle->setStyleSheet(
        DesignSystem::isDark(palette())
            ? QStringLiteral("QLineEdit { border: 1px solid rgba(255,255,255,40); border-radius: 6px;"
                             " padding: 4px 7px; background: palette(base); }")
            : QStringLiteral("QLineEdit { border: 1px solid rgba(0,0,0,38); border-radius: 6px;"
                             " padding: 4px 7px; background: palette(base); }"));
    fields->addStretch(1);
    fields->addWidget(m_name);
    fields->addWidget(m_subtitle);
    fields->addStretch(1);
    identity->addLayout(fields, 1);
    column->addLayout(identity);

    // Written as typed, untrimmed: an empty name is a name too.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString &text) { editSelected([&](Project &edited) { edited.name = text; }); });
    // textEdited is emitted for user typing only, so refresh's setText calls are not written back
    // to the store.
    connect(m_subtitle, &QLineEdit::textEdited, this,
            [this](const QString &text) { editSelected([&](Project &edited) { edited.subtitle = text; }); });

    // Accent.
    auto *accentSection = new QVBoxLayout;
    accentSection->setSpacing(10);
    auto *accentTitle = new QLabel(QStringLiteral("Accent"));
    accentTitle->setFont(DesignSystem::font(TextStyle::headline));
    accentSection->addWidget(accentTitle);
    auto *circles = new QHBoxLayout;
    // The circles' shadow room counts towards the 12-point gap between them.
    circles->setSpacing(12 - 2 * AccentCircle::shadowRoom);
    for (AccentColor accent : AccentColors::allCases()) {
        auto *circle = new AccentCircle(accent);
        m_accentButtons.append(circle);
        circles->addWidget(circle);
        // A click checks the clicked circle. The refresh right after resets every circle to the
        // stored accent, so a refused edit leaves the clicked circle unchecked again.
        connect(circle, &QAbstractButton::clicked, this, [this, accent] {
            editSelected([&](Project &edited) { edited.accent = accent; });
            refresh();
        });
    }
    circles->addStretch(1);
    accentSection->addLayout(circles);
    column->addLayout(accentSection);

    // Symbol.
    auto *symbolSection = new QVBoxLayout;
    symbolSection->setSpacing(10);
    auto *symbolTitle = new QLabel(QStringLiteral("Symbol"));
    symbolTitle->setFont(DesignSystem::font(TextStyle::headline));
    symbolSection->addWidget(symbolTitle);
    auto *grid = new QWidget;
    auto *flow = new FlowLayout(9, grid);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &symbol : symbols()) {
        auto *choice = new SymbolChoice(symbol);
        m_symbolButtons.append(choice);
        flow->addWidget(choice);
        // Same pattern as the accents: write the symbol, then re-sync all check states from the
        // store.
        connect(choice, &QAbstractButton::clicked, this, [this, symbol] {
            editSelected([&](Project &edited) { edited.symbol = symbol; });
            refresh();
        });
    }
    symbolSection->addWidget(grid);
    column->addLayout(symbolSection);
    // The stretch keeps the sections at the top of a tall sheet.
    column->addStretch(1);

    m_scroll->setWidget(m_column);
}

void ProjectEditorSheet::refresh()
{
    const std::optional<Project> project = m_store ? m_store->selectedProject() : std::nullopt;
    const QUuid wanted = project ? project->id : QUuid();
    // Rebuilds when no column exists or the selection now points at another project; refreshes of
    // the same project keep the widgets, and with them focus and the cursor.
    if (!m_column || wanted != m_columnProject)
        rebuildColumn();
    if (!project || !m_column)
        return;

    // Only touch a field when the store holds something else, so typing keeps its cursor and undo.
    if (m_name->text() != project->name)
        m_name->setText(project->name);
    if (m_subtitle->text() != project->subtitle)
        m_subtitle->setText(project->subtitle);
    const QColor accent = accentColor(project->accent);
    // The tile and the check states are set unconditionally on each refresh; only the text fields
    // are compared first.
    m_tile->setSymbol(project->symbol);
    m_tile->setColor(accent);
    for (QAbstractButton *button : std::as_const(m_accentButtons)) {
        // These casts hold because the lists are filled only with AccentCircle and SymbolChoice
        // objects in rebuildColumn.
        auto *circle = static_cast<AccentCircle *>(button);
        circle->setChecked(circle->accent() == project->accent);
    }
    for (QAbstractButton *button : std::as_const(m_symbolButtons)) {
        auto *choice = static_cast<SymbolChoice *>(button);
        choice->setChecked(choice->symbol() == project->symbol);
        choice->setAccent(accent);
    }
}

// ---------------------------------------------------------------------------------------- CompanionProjectRow

CompanionProjectRow::CompanionProjectRow(AppStore *store, const QUuid &projectID, QWidget *parent)
    : QWidget(parent), m_store(store), m_projectID(projectID)
{
    // WA_Hover delivers the enter and leave events that drive the hover tint in paintEvent.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(10);
    // The tile starts with no symbol or colour; the refresh at the end of the constructor fills
    // it.
    m_tile = new SymbolTile(QString(), QColor(), 32);
    layout->addWidget(m_tile, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name = new QLabel;
    m_name->setFont(DesignSystem::font(TextStyle::body, QFont::Medium));
    m_subtitle = new ToneLabel;
    m_subtitle->setFont(DesignSystem::font(TextStyle::footnote));
    texts->addWidget(m_name);
    texts->addWidget(m_subtitle);
    layout->addLayout(texts, 1);

    m_action = new RoundActionButton;
    layout->addWidget(m_action, 0, Qt::AlignVCenter);
    // The round button resumes or pauses through act(); clicking elsewhere on the row only selects
    // the project.
    connect(m_action, &QToolButton::clicked, this, &CompanionProjectRow::act);
    refresh();
}

// Finds the project by id in a linear scan. If it no longer exists, the row keeps whatever it
// showed before.
void CompanionProjectRow::refresh()
{
    if (!m_store)
        return;
    std::optional<Project> project;
    for (const Project &candidate : m_store->projects()) {
        if (candidate.id == m_projectID) {
            project = candidate;
            break;
        }
    }
    if (!project)
        return;
    const QColor accent = accentColor(project->accent);
    m_tile->setSymbol(project->symbol);
    m_tile->setColor(accent);
    // Long names end in an ellipsis rather than widening the panel.
    const int textWidth = qMax(60, MenuBarCompanion::panelWidth - 32 - RoundActionButton::diameter - 70);
    m_name->setText(QFontMetrics(m_name->font()).elidedText(project->name, Qt::ElideRight, textWidth));
    m_name->setToolTip(project->name);
    m_subtitle->setText(QFontMetrics(m_subtitle->font()).elidedText(project->subtitle, Qt::ElideRight, textWidth));
    // An empty subtitle hides its label, so the name alone is centred next to the tile.
    m_subtitle->setVisible(!project->subtitle.isEmpty());
    // Active, not selected: the running project shows pause, every other row shows play.
    const bool active = m_store->activeID() == m_projectID;
    static_cast<RoundActionButton *>(m_action)->show(
        active ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
        active ? QStringLiteral("True Pause") : QStringLiteral("Resume"), accent);
    update();
}

void CompanionProjectRow::act()
{
    // Presses are ignored while a restore is in progress, so two restores cannot overlap.
    if (!m_store || m_store->isRestoring())
        return;
    // Decided before selecting: selecting changes the order, not which project is active.
    const bool active = m_store->activeID() == m_projectID;
    // Selecting first is needed because pauseSelectedProject and restoreSelectedProject both act
    // on the selection.
    m_store->select(m_projectID);
    if (active)
        m_store->pauseSelectedProject();
    else
        m_store->restoreSelectedProject(false);
}

void CompanionProjectRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Selects only when the left button is released inside the row, so dragging off the row before
    // releasing does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_store)
        m_store->select(m_projectID);
    QWidget::mouseReleaseEvent(event);
}

void CompanionProjectRow::paintEvent(QPaintEvent *)
{
    // Unselected rows draw no background unless hovered. Selected rows get a 12 % highlight tint;
    // hovered ones get 5 % of the text colour.
    const bool selected = m_store && m_store->selectedProjectID() == m_projectID;
    if (!selected && !m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tone = selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(tone, selected ? 0.12 : 0.05));
    painter.drawPath(DesignSystem::continuousRoundedRect(QRectF(rect()), 9));
}

void CompanionProjectRow::enterEvent(QEnterEvent *event)
{
    // The flag only affects painting; update() makes the tint appear right away.
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void CompanionProjectRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------- MenuBarCompanion

MenuBarCompanion::MenuBarCompanion(AppStore *store, QObject *parent) : QObject(parent), m_store(store)
{
    // The panel is built even without a system tray, so panel() and the project rows still work
    // when no icon can be shown.
    buildPanel();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        const QColor ink = QApplication::palette().color(QPalette::WindowText);
        m_tray = new QSystemTrayIcon(SymbolCatalog::icon(QStringLiteral("square.stack.3d.up.fill"), ink, 22), this);
        m_tray->setToolTip(BundleInfo::productName());
        // Only a single click or a double click toggles the panel; other activations, such as a
        // context-menu request, are ignored.
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
                return;
            if (m_panel->isVisible())
                m_panel->hide();
            else
                showPanel();
        });
        m_tray->show();
    }
}

MenuBarCompanion::~MenuBarCompanion()
{
    // The panel and the companion's own settings window have no parent, so they are deleted here.
    // The QPointer yields null if the settings window is already gone, and deleting null does
    // nothing.
    delete m_ownSettings.data();
    delete m_panel;
}

QWidget *MenuBarCompanion::panel()
{
    // Returns the parentless popup that this companion owns.
    return m_panel;
}

bool MenuBarCompanion::trayAvailable() const
{
    return m_tray != nullptr;
}

void MenuBarCompanion::showPanel()
{
    refreshList();
    // Beside the tray icon when there is one, else under the pointer; always fully on screen.
    QPoint anchor = QCursor::pos();
    // A tray icon can report an invalid rectangle; the anchor then stays at the pointer.
    const QRect trayRect = m_tray ? m_tray->geometry() : QRect();
    if (trayRect.isValid())
        anchor = QPoint(trayRect.center().x(), trayRect.bottom());
    QScreen *screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The first guess centres the panel horizontally on the anchor, four points below it.
    QRect frame(QPoint(anchor.x() - panelWidth / 2, anchor.y() + 4), QSize(panelWidth, panelHeight));
    if (screen) {
        const QRect available = screen->availableGeometry();
        // If the panel would overflow the bottom, it goes above the tray icon with a 4-point gap,
        // or flush with the screen bottom when there is no icon rectangle.
        if (frame.bottom() > available.bottom())
            frame.moveBottom(trayRect.isValid() ? trayRect.top() - 4 : available.bottom());
        // Clamps the panel to the available area. qMax keeps the upper bound at least the lower
        // one, so on a screen narrower or shorter than the panel it pins to the left or top edge
        // rather than breaking qBound's order.
        frame.moveLeft(qBound(available.left(), frame.left(), qMax(available.left(), available.right() - panelWidth)));
        frame.moveTop(qBound(available.top(), frame.top(), qMax(available.top(), available.bottom() - panelHeight)));
    }
    // Only the position is set here; the size is fixed by CompanionPanel.
    m_panel->move(frame.topLeft());
    // A popup comes up on top with the keyboard by itself.
    m_panel->show();
}

std::vector<CompanionProjectRow *> MenuBarCompanion::projectRows() const
{
    std::vector<CompanionProjectRow *> rows;
    // The trailing stretch has no widget, so qobject_cast gets null for it and skips it; the
    // result holds only rows, in display order.
    for (int index = 0; index < m_list->count(); ++index) {
        if (auto *row = qobject_cast<CompanionProjectRow *>(m_list->itemAt(index)->widget()))
            rows.push_back(row);
    }
    return rows;
}

void MenuBarCompanion::buildPanel()
{
    m_panel = new CompanionPanel;
    const QPalette palette = m_panel->palette();
    auto *outer = new QVBoxLayout(m_panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *content = new QWidget;
    // refreshList looks this widget up by name to enable or disable everything except the panel
    // frame.
    content->setObjectName(QStringLiteral("companionContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    outer->addWidget(content);

    // Heading.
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
    m_settings = iconButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), palette, 18);
    heading->addWidget(m_settings, 0, Qt::AlignVCenter);
    column->addLayout(heading);
    column->addWidget(new Divider);

    // Projects.
    auto *listHost = new QWidget;
    listHost->setAutoFillBackground(false);
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(8, 8, 8, 8);
    m_list->setSpacing(4);
    // The stretch stays last. Rows are inserted before it, which keeps a short list at the top.
    m_list->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(listHost);
    // A transparent viewport lets the panel's glow show behind the list.
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    column->addWidget(new Divider);

    // Footer.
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
    m_quit = iconButton(QStringLiteral("power"), QStringLiteral("Quit %1").arg(BundleInfo::productName()), palette, 15);
    footer->addWidget(m_quit);
    column->addLayout(footer);

    connect(m_settings, &QToolButton::clicked, this, &MenuBarCompanion::openSettings);
    connect(m_capture, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->captureClipboard(std::nullopt, false);
    });
    connect(m_quit, &QToolButton::clicked, this, [this] {
        // The popup is hidden before quitRequested is emitted, so it is closed no matter how the
        // receiver handles quitting.
        m_panel->hide();
        emit quitRequested();
    });

    if (m_store) {
        // These four store signals all rebuild or refresh the list.
        for (auto signal : {&AppStore::projectsChanged, &AppStore::searchTextChanged,
                            &AppStore::selectedProjectIDChanged, &AppStore::libraryUnavailableChanged})
            connect(m_store, signal, this, &MenuBarCompanion::refreshList);
    }
    // The first fill, so the panel holds the current projects before it is ever shown.
    refreshList();
}

void MenuBarCompanion::refreshList()
{
    // With no store or an unavailable library, the whole content is disabled, but the panel can
    // still be opened and closed.
    m_panel->findChild<QWidget *>(QStringLiteral("companionContent"))
        ->setEnabled(m_store && !m_store->libraryUnavailable());

    std::vector<QUuid> wanted;
    if (m_store) {
        // The first maximumListedProjects entries of the filtered list, in the store's order.
        for (const Project &project : m_store->filteredProjects()) {
            if (int(wanted.size()) == maximumListedProjects)
                break;
            wanted.push_back(project.id);
        }
    }

    std::vector<CompanionProjectRow *> rows = projectRows();
    // Comparing both ranges requires the same length and the same ids in the same order. Rows [A,
    // B] against wanted [A, B] are refreshed in place; [B, A] or [A] replaces them all.
    const bool sameRows = std::equal(rows.begin(), rows.end(), wanted.begin(), wanted.end(),
                                     [](CompanionProjectRow *row, const QUuid &id) { return row->projectID() == id; });
    if (sameRows) {
        for (CompanionProjectRow *row : rows)
            row->refresh();
        return;
    }

    // A row may be the one whose click led here, so old rows go once control is back in the event loop.
    for (CompanionProjectRow *row : rows) {
        // Removing and hiding makes the old row disappear at once, even though the deletion itself
        // waits.
        m_list->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // Inserting by index puts the new rows in order, all ahead of the stretch.
    for (size_t index = 0; index < wanted.size(); ++index)
        m_list->insertWidget(int(index), new CompanionProjectRow(m_store, wanted[index]));
}

void MenuBarCompanion::openSettings()
{
    m_panel->hide();
    // Another part of the application may take over opening settings by connecting to
    // settingsRequested. Only when nothing is connected does the companion open its own window.
    if (isSignalConnected(QMetaMethod::fromSignal(&MenuBarCompanion::settingsRequested))) {
        emit settingsRequested();
        return;
    }
    // Created lazily and without a parent. The QPointer turns null if the window is destroyed, and
    // it is then made anew on the next request.
    if (!m_ownSettings)
        m_ownSettings = new SettingsWindow(m_store, m_store ? m_store->updater() : nullptr);
    // Showing, raising and activating bring an existing window forward instead of leaving it
    // behind others.
    m_ownSettings->show();
    m_ownSettings->raise();
    m_ownSettings->activateWindow();
}
