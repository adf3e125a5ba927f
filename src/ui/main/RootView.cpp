#include "ui/main/RootView.h"

#include "ui/widgets/DesignSystem.h"
#include "ui/main/ProjectDetailView.h"
#include "ui/settings/SettingsAndMenu.h"
#include "ui/main/SidebarView.h"
#include "ui/widgets/SymbolCatalog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

QColor accentColor(AccentColor accent)
{
    const AccentColors::Rgb rgb = AccentColors::color(accent);
    return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue));
}

namespace {

// A spring with a half-second period released from rest, at time t seconds.
double springAt(double t, double dampingFraction)
{
    const double omega = 2 * std::numbers::pi / 0.5;
    if (dampingFraction >= 1)
        return 1 - std::exp(-omega * t) * (1 + omega * t);
    const double damped = omega * std::sqrt(1 - dampingFraction * dampingFraction);
    return 1 - std::exp(-dampingFraction * omega * t) *
                   (std::cos(damped * t) + dampingFraction * omega / damped * std::sin(damped * t));
}

// Both springs are within a thousandth of rest by then; the curve is scaled to end exactly at 1.
constexpr double settleSeconds = 0.75;

qreal softSpring(qreal progress)
{
    return springAt(progress * settleSeconds, 0.85) / springAt(settleSeconds, 0.85);
}

qreal firmSpring(qreal progress)
{
    return springAt(progress * settleSeconds, 1.0) / springAt(settleSeconds, 1.0);
}

QPushButton *barButton(const QString &title)
{
    return new BorderedButton(title);
}

// The main window's own empty state: wider and more spaced than the shelf's empty panel.
class WorkspaceEmptyState final : public QWidget {
public:
    static constexpr int spacing = 16;
    static constexpr int messageWidth = 420;
    static constexpr int symbolSize = 46;

    explicit WorkspaceEmptyState(QWidget *parent) : QWidget(parent)
    {
        auto *symbol = new QLabel;
        symbol->setObjectName(QStringLiteral("emptySymbol"));
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setPixmap(SymbolCatalog::pixmap(QStringLiteral("square.stack.3d.up.slash"),
                                                DesignSystem::secondaryColor(palette()), symbolSize,
                                                devicePixelRatioF()));
        auto *title = new QLabel(QStringLiteral("Your projects, ready when you are"));
        title->setObjectName(QStringLiteral("emptyTitle"));
        title->setFont(DesignSystem::font(DesignSystem::TextStyle::title2, QFont::DemiBold));
        title->setAlignment(Qt::AlignCenter);
        auto *message = new ToneLabel(
            QStringLiteral("Create a shelf to collect the files, tabs, commands, and thoughts that belong together."));
        message->setObjectName(QStringLiteral("emptyMessage"));
        message->setFont(DesignSystem::font(DesignSystem::TextStyle::body));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        message->setMaximumWidth(messageWidth);
        message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

        auto *messageRow = new QHBoxLayout;
        messageRow->setContentsMargins(0, 0, 0, 0);
        messageRow->addStretch();
        messageRow->addWidget(message, 1);
        messageRow->addStretch();

        auto *column = new QVBoxLayout(this);
        column->setSpacing(spacing);
        column->addStretch(1);
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        column->addWidget(title, 0, Qt::AlignHCenter);
        column->addLayout(messageRow);
        column->addStretch(1);
    }
};

} // namespace

BorderedButton::BorderedButton(const QString &text, const QString &symbol, QWidget *parent)
    : QPushButton(text, parent), m_symbol(symbol)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFont(DesignSystem::font(DesignSystem::TextStyle::callout, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (text.isEmpty())
        setAccessibleName(symbol);
}

QSize BorderedButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int height = metrics.height() + 2 * 7;
    if (text().isEmpty())
        return {height + 6, height};
    const int glyph = m_symbol.isEmpty() ? 0 : metrics.height() + 6;
    return {2 * 12 + glyph + metrics.horizontalAdvance(text()), height};
}

void BorderedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool dark = DesignSystem::isDark(palette());
    qreal fillAlpha = dark ? 0.08 : 0.75;
    if (isDown())
        fillAlpha = dark ? 0.16 : 0.45;
    else if (underMouse() && isEnabled())
        fillAlpha = dark ? 0.12 : 0.95;
    QColor fill(255, 255, 255);
    fill.setAlphaF(float(fillAlpha));
    QColor border = DesignSystem::secondaryColor(palette());
    border.setAlphaF(0.22f);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(DesignSystem::continuousRoundedRect(bounds, 7));

    const QColor ink = isEnabled() ? palette().color(QPalette::ButtonText) : DesignSystem::tertiaryColor(palette());
    const QFontMetrics metrics(font());
    const int glyph = metrics.height();
    if (text().isEmpty()) {
        SymbolCatalog::paint(painter, QRectF(rect()), m_symbol, ink, glyph * 1.25);
    } else {
        const int glyphSpace = m_symbol.isEmpty() ? 0 : glyph + 6;
        const qreal left = (width() - glyphSpace - metrics.horizontalAdvance(text())) / 2.0;
        if (!m_symbol.isEmpty())
            SymbolCatalog::paint(painter, QRectF(left, (height() - glyph) / 2.0, glyph, glyph), m_symbol, ink,
                                 glyph * 0.9);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(left + glyphSpace, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.6f);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ring, 2));
        painter.drawPath(DesignSystem::continuousRoundedRect(bounds.adjusted(1, 1, -1, -1), 6));
    }
}

namespace Motion {

QEasingCurve spring(double dampingFraction)
{
    QEasingCurve curve;
    curve.setCustomType(dampingFraction >= 1 ? firmSpring : softSpring);
    return curve;
}

int springDurationMs()
{
    return int(settleSeconds * 1000);
}

} // namespace Motion

// ---------------------------------------------------------------- toast

ToastView::ToastView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFont(DesignSystem::font(DesignSystem::TextStyle::callout, QFont::Medium));
    setAccessibleName(QStringLiteral("Status"));
}

void ToastView::setMessage(const QString &text, const QString &symbol)
{
    m_text = text;
    m_symbol = symbol;
    setAccessibleDescription(text);
    resize(sizeHint());
    update();
}

void ToastView::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

QSize ToastView::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int glyph = metrics.height();
    const int capsuleWidth = 2 * horizontalPadding + glyph + 8 + metrics.horizontalAdvance(m_text);
    const int capsuleHeight = 2 * verticalPadding + metrics.height();
    return {capsuleWidth + 2 * shadowRadius, capsuleHeight + topMargin + bottomMargin};
}

QRectF ToastView::capsuleRect() const
{
    return QRectF(rect()).adjusted(shadowRadius, topMargin, -shadowRadius, -bottomMargin);
}

void ToastView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRectF capsule = capsuleRect();
    const qreal radius = capsule.height() / 2;

    // The shadow: rings that fade outwards, lowered by the offset; together about 18 % black.
    painter.setPen(Qt::NoPen);
    constexpr int rings = 9;
    for (int i = rings; i >= 1; --i) {
        const qreal spread = shadowRadius * qreal(i) / rings;
        painter.setBrush(QColor(0, 0, 0, qRound(0.18 * 255 / rings)));
        painter.drawRoundedRect(capsule.translated(0, shadowOffset).adjusted(-spread, -spread, spread, spread),
                                radius + spread, radius + spread);
    }

    const bool dark = DesignSystem::isDark(palette());
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(dark ? 0.82f : 0.86f);
    painter.setBrush(material);
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, qRound(0.12 * 255)), 1));
    painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const QFontMetrics metrics(font());
    const qreal glyph = metrics.height();
    const QRectF symbolRect(capsule.left() + horizontalPadding, capsule.top() + verticalPadding, glyph, glyph);
    const QColor textColor = palette().color(QPalette::WindowText);
    SymbolCatalog::paint(painter, symbolRect, m_symbol, textColor, glyph * 0.95);
    painter.setPen(textColor);
    painter.setFont(font());
    const QRectF textRect(symbolRect.right() + 8, symbolRect.top(),
                          capsule.right() - horizontalPadding - symbolRect.right() - 8, glyph);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

// ---------------------------------------------------------------- notice bar

NoticeBar::NoticeBar(AppStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_message(new QLabel),
      m_retryOpening(barButton(QStringLiteral("Retry Opening"))), m_retrySave(barButton(QStringLiteral("Retry Save"))),
      m_saveCopy(barButton(QStringLiteral("Save a Copy…"))),
      m_showFolder(barButton(QStringLiteral("Show Library Folder")))
{
    auto *symbol = new QLabel;
    const int glyph = QFontMetrics(DesignSystem::font(DesignSystem::TextStyle::title3)).height();
    symbol->setPixmap(SymbolCatalog::pixmap(QStringLiteral("externaldrive.badge.exclamationmark"), QColor(255, 149, 0),
                                            glyph, devicePixelRatioF()));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setFont(DesignSystem::font(DesignSystem::TextStyle::body));
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(10);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_message, 1);
    row->addWidget(m_retryOpening);
    row->addWidget(m_retrySave);
    row->addWidget(m_saveCopy);
    row->addWidget(m_showFolder);

    connect(m_retryOpening, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->loadLibrary();
    });
    connect(m_retrySave, &QPushButton::clicked, this, [this] {
        if (m_store && m_store->flush())
            m_store->setLibraryMessage(std::nullopt);
    });
    connect(m_saveCopy, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->exportLibrary();
    });
    connect(m_showFolder, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->showLibraryLocation();
    });
    refresh();
}

void NoticeBar::refresh()
{
    if (!m_store)
        return;
    m_message->setText(m_store->libraryMessage().value_or(QString()));
    const bool unavailable = m_store->libraryUnavailable();
    m_retryOpening->setVisible(unavailable);
    m_retrySave->setVisible(!unavailable);
    m_saveCopy->setVisible(!unavailable);
}

void NoticeBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor material = palette().color(QPalette::Window);
    material = DesignSystem::isDark(palette()) ? material.lighter(125) : material.darker(104);
    material.setAlphaF(0.92f);
    painter.fillRect(rect(), material);
    QColor hairline = DesignSystem::secondaryColor(palette());
    hairline.setAlphaF(0.18f);
    painter.fillRect(QRect(0, height() - 1, width(), 1), hairline);
}

// ---------------------------------------------------------------- root view

RootView::RootView(AppStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_notice(new NoticeBar(store)), m_split(new QSplitter(Qt::Horizontal)),
      m_sidebar(new SidebarView(store)), m_detailColumn(new AppBackground), m_detailStack(new QStackedWidget),
      m_detail(new ProjectDetailView(store)), m_empty(new WorkspaceEmptyState(nullptr)),
      m_toast(new ToastView(m_detailColumn))
{
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);

    m_detailStack->addWidget(m_detail);
    m_detailStack->addWidget(m_empty);
    auto *detailLayout = new QVBoxLayout(m_detailColumn);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(m_detailStack);
    m_detailColumn->installEventFilter(this);

    m_split->addWidget(m_sidebar);
    m_split->addWidget(m_detailColumn);
    m_split->setCollapsible(0, false);
    m_split->setCollapsible(1, false);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setHandleWidth(1);
    m_split->setSizes({sidebarIdealWidth, 100000});

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_notice);
    column->addWidget(m_split, 1);

    m_toast->hide();
    m_toastTimer.setSingleShot(true);
    m_toastTimer.setInterval(toastLifetimeMs);
    connect(&m_toastTimer, &QTimer::timeout, this, &RootView::expireToast);

    connect(m_sidebar, &SidebarView::settingsRequested, this, &RootView::settingsRequested);
    connect(m_sidebar, &SidebarView::deleteRequested, this, &RootView::confirmDeleteSelectedProject);
    connect(m_detail, &ProjectDetailView::deleteRequested, this, &RootView::confirmDeleteSelectedProject);
    connect(m_detail, &ProjectDetailView::editProjectRequested, this, &RootView::showProjectEditor);

    connect(store, &AppStore::libraryMessageChanged, this, &RootView::refreshLibraryState);
    connect(store, &AppStore::libraryUnavailableChanged, this, &RootView::refreshLibraryState);
    connect(store, &AppStore::projectsChanged, this, &RootView::refreshDetail);
    connect(store, &AppStore::selectedProjectIDChanged, this, &RootView::refreshDetail);
    connect(store, &AppStore::toastChanged, this, &RootView::toastChanged);

    refreshLibraryState();
    refreshDetail();
    toastChanged();
}

void RootView::refreshLibraryState()
{
    if (!m_store)
        return;
    m_notice->refresh();
    m_notice->setVisible(m_store->libraryMessage().has_value());
    // The notice bar stays usable: it is how the library gets opened again.
    m_split->setEnabled(!m_store->libraryUnavailable());
}

void RootView::refreshDetail()
{
    if (!m_store)
        return;
    m_detailStack->setCurrentWidget(m_store->selectedProject() ? static_cast<QWidget *>(m_detail) : m_empty);
}

void RootView::toastChanged()
{
    if (!m_store)
        return;
    const std::optional<ToastMessage> toast = m_store->toast();
    if (!toast) {
        m_toastTimer.stop();
        m_timedToast.reset();
        if (m_toastShown)
            animateToast(false);
        return;
    }
    m_toast->setMessage(toast->text, toast->symbol);
    if (!m_toastShown)
        animateToast(true);
    else
        placeToast();
    // The same toast posted again keeps the timer it already has.
    if (m_timedToast == toast && m_toastTimer.isActive())
        return;
    m_timedToast = toast;
    m_toastTimer.start();
}

void RootView::expireToast()
{
    const std::optional<ToastMessage> timed = std::exchange(m_timedToast, std::nullopt);
    // Never clears a different toast that arrived meanwhile.
    if (m_store && timed && m_store->toast() == timed)
        m_store->setToast(std::nullopt);
}

void RootView::placeToast()
{
    if (m_toastAnimation && m_toastAnimation->state() == QAbstractAnimation::Running)
        return;
    const QSize size = m_toast->sizeHint();
    const int bottomGap = ToastView::bottomSpace - ToastView::bottomMargin;
    m_toast->setGeometry((m_detailColumn->width() - size.width()) / 2,
                         m_detailColumn->height() - size.height() - bottomGap, size.width(), size.height());
}

void RootView::animateToast(bool in)
{
    if (m_toastAnimation)
        m_toastAnimation->stop();
    else
        m_toastAnimation = new QParallelAnimationGroup(this);
    m_toastAnimation->clear();
    m_toastShown = in;

    const QSize size = m_toast->sizeHint();
    const int bottomGap = ToastView::bottomSpace - ToastView::bottomMargin;
    const QPoint rest((m_detailColumn->width() - size.width()) / 2,
                      m_detailColumn->height() - size.height() - bottomGap);
    const QPoint below(rest.x(), m_detailColumn->height());
    if (in) {
        m_toast->resize(size);
        m_toast->move(below);
        m_toast->setOpacity(0);
        m_toast->show();
        m_toast->raise();
    }

    auto *move = new QPropertyAnimation(m_toast, "pos");
    move->setStartValue(m_toast->pos());
    move->setEndValue(in ? rest : below);
    auto *fade = new QPropertyAnimation(m_toast, "opacity");
    fade->setStartValue(m_toast->opacity());
    fade->setEndValue(in ? 1.0 : 0.0);
    for (QPropertyAnimation *animation : {move, fade}) {
        animation->setDuration(Motion::springDurationMs());
        animation->setEasingCurve(Motion::spring(0.85));
        m_toastAnimation->addAnimation(animation);
    }
    m_toastAnimation->disconnect(this);
    if (!in)
        connect(m_toastAnimation, &QAbstractAnimation::finished, this, [this] { m_toast->hide(); });
    m_toastAnimation->start();
}

void RootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_toastShown)
        placeToast();
}

bool RootView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_detailColumn && event->type() == QEvent::Resize && m_toastShown)
        placeToast();
    return QWidget::eventFilter(watched, event);
}

void RootView::confirmDeleteSelectedProject()
{
    if (!m_store)
        return;
    const std::optional<Project> project = m_store->selectedProject();
    if (!project || m_store->isRestoring())
        return;
    if (m_deleteConfirmation) {
        m_deleteConfirmation->raise();
        return;
    }

    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Delete this project?"));
    box->setText(QStringLiteral("Delete this project?"));
    box->setInformativeText(
        QStringLiteral("This removes the shelf and its saved context. Your original files are not changed."));
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // A stray Return must not delete anything.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);

    const QUuid id = project->id;
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, id](QAbstractButton *clicked) {
        // The selection cannot move while the box is up, but a resume finishing meanwhile could
        // have moved it; never delete a project other than the one that was asked about.
        if (clicked == remove && m_store && m_store->selectedProjectID() == id)
            m_store->deleteSelectedProject();
    });
    m_deleteConfirmation = box;
    box->open();
}

void RootView::showProjectEditor()
{
    if (!m_store)
        return;
    if (m_editor) {
        m_editor->raise();
        m_editor->activateWindow();
        return;
    }
    auto *sheet = new ProjectEditorSheet(m_store, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_editor = sheet;
    sheet->open();
}
