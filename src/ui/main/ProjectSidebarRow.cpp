/*
 * A sidebar row shows a project's symbol tile, its name with an optional star, a status line and
 * an item count. setProject can rebind the same widget to another project, which is how the list
 * view reuses rows. The row stores only the project's id, accent and selection, and paintEvent
 * draws the selected tint, the hover tint and the focus ring from those. Mouse, key and
 * context-menu input turn into signals carrying the project id; the row acts on none of them
 * itself.
 */
#include "ui/main/ProjectSidebarRow.h"

#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Eliding.h"
#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/SymbolTile.h"
#include "ui/widgets/ToneLabel.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using NameLabel = Eliding<QLabel>;

class StatusLabel final : public Eliding<ToneLabel> {
public:
    // The status label starts empty, in the secondary tone; setProject fills in its text.
    StatusLabel() : Eliding(QString(), ToneLabel::Tone::secondary) {}
};

} // namespace

ProjectSidebarRow::ProjectSidebarRow(const Project &project, bool isSelected, QWidget *parent)
    : QWidget(parent), m_tile(new SymbolTile(project.symbol, DesignSystem::accentColor(project.accent), tileSize)),
      m_name(new NameLabel), m_star(new QLabel), m_status(new StatusLabel), m_count(new ToneLabel)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);

    m_name->setFont(DesignSystem::font(DesignSystem::TextStyle::body, QFont::DemiBold));
    m_status->setFont(DesignSystem::font(DesignSystem::TextStyle::caption));
    m_count->setFont(DesignSystem::font(DesignSystem::TextStyle::callout, QFont::Medium));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The star is as tall as the name font's ascent, so it lines up with the name's letters.
    const int starSize = QFontMetrics(m_name->font()).ascent();
    m_star->setPixmap(
        SymbolCatalog::pixmap(QStringLiteral("star.fill"), QColor(255, 204, 0), starSize, devicePixelRatioF()));
    m_star->setAccessibleName(QStringLiteral("Favorite"));
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // An Ignored horizontal policy lets the layout ignore the status text's width, so a long
    // status never widens the row.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(4);
    nameRow->addWidget(m_name, 0);
    nameRow->addWidget(m_star, 0, Qt::AlignVCenter);
    // The stretch keeps the star beside the name instead of pushing it to the right edge.
    nameRow->addStretch(1);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addLayout(nameRow);
    texts->addWidget(m_status);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(10);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    // The text column takes all spare width, which keeps the count against the right edge.
    row->addLayout(texts, 1);
    row->addWidget(m_count, 0, Qt::AlignVCenter);

    // The constructor only builds the widgets; every project-dependent value is filled in by
    // setProject.
    setProject(project, isSelected);
}

QString ProjectSidebarRow::statusLine(const Project &project)
{
    // Active is checked first, so an active project that also has a checkpoint shows "Active".
    if (project.continuity && project.continuity->active)
        return QStringLiteral("Active · ") + project.subtitle;
    if (project.continuity && project.continuity->checkpoint)
        return QStringLiteral("Paused · ") + project.subtitle;
    return project.subtitle;
}

int ProjectSidebarRow::itemCount(const Project &project)
{
    // Example: 2 folders, 1 link, 0 commands and 3 documents give 6.
    return int(project.folders.size() + project.links.size() + project.commands.size() + project.documents.size());
}

QColor ProjectSidebarRow::accent() const
{
    return DesignSystem::accentColor(m_accent);
}

void ProjectSidebarRow::setProject(const Project &project, bool isSelected)
{
    // This is computed before the fields are overwritten. Only selection and accent change what
    // paintEvent draws; the labels repaint themselves when their text changes.
    const bool repaint = isSelected != m_isSelected || project.accent != m_accent;
    m_projectID = project.id;
    m_accent = project.accent;
    m_isSelected = isSelected;
    m_tile->setSymbol(project.symbol);
    m_tile->setColor(DesignSystem::accentColor(project.accent));
    m_name->setText(project.name);
    m_name->setToolTip(project.name);
    m_star->setVisible(project.isFavorite);
    m_status->setText(statusLine(project));
    const int count = itemCount(project);
    m_count->setText(QString::number(count));
    // The tooltip reads "1 item" for one and "%1 items" for every other count, zero included.
    m_count->setToolTip(count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count));

    QString accessible = project.name;
    if (project.isFavorite)
        accessible += QStringLiteral(", favorite");
    setAccessibleName(accessible);
    setAccessibleDescription(statusLine(project));
    if (repaint)
        update();
}

void ProjectSidebarRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so antialiasing keeps it
    // sharp and inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    constexpr qreal radius = 11;
    const QColor color = accent();
    if (m_isSelected) {
        QColor fill = color;
        fill.setAlphaF(0.16f);
        QColor outline = color;
        outline.setAlphaF(0.20f);
        painter.setBrush(fill);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(DesignSystem::continuousRoundedRect(bounds, radius));
    } else if (m_hovered && isEnabled()) {
        QColor fill = DesignSystem::secondaryColor(palette());
        fill.setAlphaF(0.06f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPath(DesignSystem::continuousRoundedRect(bounds, radius));
    }
    // The focus ring is drawn in every state, with a radius one less than the fill.
    DesignSystem::paintFocusRing(painter, this, bounds, radius - 1);
}

void ProjectSidebarRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QWidget::mousePressEvent(event);
}

void ProjectSidebarRow::mouseReleaseEvent(QMouseEvent *event)
{
    // std::exchange clears the press on every release. Activation needs a left press that started
    // here and a release inside the row, so dragging out cancels it.
    const bool wasPressed = std::exchange(m_pressed, false);
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())) {
        emit activated(m_projectID);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ProjectSidebarRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        emit focusStep(m_projectID, -1);
        return;
    case Qt::Key_Down:
        emit focusStep(m_projectID, 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit activated(m_projectID);
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Delete and Backspace act only on the selected row; otherwise the key goes on to QWidget.
        if (m_isSelected) {
            emit deleteRequested(m_projectID);
            return;
        }
        break;
    case Qt::Key_F10:
        if (event->modifiers() & Qt::ShiftModifier) {
            // Shift+F10 opens the menu at the row's centre, since the keyboard has no pointer
            // position to use.
            emit contextMenuRequested(m_projectID, mapToGlobal(rect().center()));
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void ProjectSidebarRow::contextMenuEvent(QContextMenuEvent *event)
{
    emit contextMenuRequested(m_projectID, event->globalPos());
    // Accepting keeps the event from reaching the parent, so only this row asks for a menu.
    event->accept();
}

void ProjectSidebarRow::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The repaint lets paintEvent show or drop the focus ring.
    update();
}

void ProjectSidebarRow::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void ProjectSidebarRow::enterEvent(QEnterEvent *event)
{
    // WA_Hover, set in the constructor, makes Qt deliver these events; the flag drives the hover
    // tint.
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ProjectSidebarRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}
