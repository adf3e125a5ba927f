/*
 * Shows one project in the tray panel as a coloured symbol tile, its name and subtitle, and a
 * round button. refresh() looks the project up in the store by its ID on every call, so the row
 * holds only that ID and redraws whatever the store has. Clicking the row only selects the
 * project. The button selects it and then, through the session controller, pauses it if it is the
 * active project or restores it otherwise. A selected or hovered row gets a tinted rounded
 * background.
 */
#include "ui/tray/CompanionProjectRow.h"

#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/tray/TrayCompanion.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/SymbolTile.h"
#include "ui/widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

namespace {

// The round resume/pause button of a companion row: the symbol in the accent colour on a 15 % tint.
class RoundActionButton final : public QToolButton {
public:
    static constexpr int diameter = 26;

    explicit RoundActionButton(QWidget *parent = nullptr) : QToolButton(parent)
    {
        setFixedSize(diameter, diameter);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }

    // Hides QWidget::show rather than overriding it, so callers must hold a RoundActionButton
    // pointer, as refresh() does through its cast.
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
        // Pressed wins over hover: the tint is 28 % while held, 22 % under the mouse and 15 %
        // otherwise.
        painter.setBrush(DesignSystem::withAlpha(m_accent, isDown() ? 0.28 : underMouse() ? 0.22 : 0.15));
        painter.drawEllipse(circle);
        SymbolCatalog::paint(painter, circle, m_symbol, m_accent, 13);
    }

private:
    QString m_symbol;
    QColor m_accent;
};

} // namespace

// The tile starts empty, and the refresh() at the end fills the tile, labels and button from the
// store.
CompanionProjectRow::CompanionProjectRow(AppStore *store, SessionController *session, const QUuid &projectID,
                                         QWidget *parent)
    : QWidget(parent), m_store(store), m_session(session), m_projectID(projectID)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(10);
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
    connect(m_action, &QToolButton::clicked, this, &CompanionProjectRow::act);
    refresh();
}

void CompanionProjectRow::refresh()
{
    if (!m_store)
        return;
    const Project *project = m_store->project(m_projectID);
    // A project missing from the store leaves the row showing what it showed last.
    if (!project)
        return;
    const QColor accent = DesignSystem::accentColor(project->accent);
    m_tile->setSymbol(project->symbol);
    m_tile->setColor(accent);
    // Long names end in an ellipsis rather than widening the panel.
    const int textWidth = qMax(60, TrayCompanion::panelWidth - 32 - RoundActionButton::diameter - 70);
    m_name->setText(QFontMetrics(m_name->font()).elidedText(project->name, Qt::ElideRight, textWidth));
    m_name->setToolTip(project->name);
    m_subtitle->setText(QFontMetrics(m_subtitle->font()).elidedText(project->subtitle, Qt::ElideRight, textWidth));
    // Hidden when empty so the name alone sits centred beside the tile.
    m_subtitle->setVisible(!project->subtitle.isEmpty());
    const bool active = m_store->activeID() == m_projectID;
    // The cast holds because m_action is always created as a RoundActionButton in the constructor.
    static_cast<RoundActionButton *>(m_action)->show(
        active ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
        active ? QStringLiteral("True Pause") : QStringLiteral("Resume"), accent);
    update();
}

void CompanionProjectRow::act()
{
    // Presses during a restore are ignored, so a second resume or pause cannot start while one is
    // running.
    if (!m_store || m_store->isRestoring())
        return;
    // Decided before selecting: selecting changes the order, not which project is active.
    const bool active = m_store->activeID() == m_projectID;
    m_store->select(m_projectID);
    // Without a session controller, the button only selects the project.
    if (!m_session)
        return;
    if (active)
        m_session->pauseSelectedProject();
    else
        m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
}

void CompanionProjectRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left-button release inside the row selects, so pressing and then dragging off the row
    // cancels. Clicks on the round button are taken by the button and do not reach here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_store)
        m_store->select(m_projectID);
    QWidget::mouseReleaseEvent(event);
}

void CompanionProjectRow::paintEvent(QPaintEvent *)
{
    const bool selected = m_store && m_store->selectedProjectID() == m_projectID;
    // Plain rows paint nothing and show the panel behind them.
    if (!selected && !m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The selected tint wins over the hover tint; the two also differ in strength, 12 % against 5
    // %.
    const QColor tone = selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignSystem::withAlpha(tone, selected ? 0.12 : 0.05));
    painter.drawPath(DesignSystem::continuousRoundedRect(QRectF(rect()), 9));
}

void CompanionProjectRow::enterEvent(QEnterEvent *event)
{
    // Tracked here rather than read from underMouse() so paintEvent follows the enter and leave
    // events exactly; update() repaints the row's background.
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
