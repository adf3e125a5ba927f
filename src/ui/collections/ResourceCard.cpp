/*
 * Renders one saved item as a card: a coloured tile with a symbol, a title and a one-line
 * subtitle, a state badge capsule at the top right, and a row of buttons below. Everything it
 * shows comes from the single Content value given to setContent. The card paints the text and
 * badge itself and only shows, hides and places its child buttons. Clicks, keys and the two
 * context menus become signals; the card performs no action itself. The title, subtitle and badge
 * rectangles are recomputed from fonts and width on demand, so painting and tooltips agree.
 */
#include "ui/collections/ResourceCard.h"

#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SymbolCatalog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>

namespace {

constexpr int kButtonSpacing = 8;
constexpr int kTitleGap = 2;

QFont titleFont()
{
    return DesignSystem::font(DesignSystem::TextStyle::headline);
}

QFont subtitleFont()
{
    return DesignSystem::font(DesignSystem::TextStyle::caption);
}

// A touch smaller than a caption, bold: the state word in its capsule.
QFont badgeFont()
{
    // 90% of the caption pixel size, rounded and never below 1: a 12 px caption gives 11 px.
    QFont font = DesignSystem::font(DesignSystem::TextStyle::caption, QFont::Bold);
    font.setPixelSize(qMax(1, qRound(font.pixelSize() * 0.9)));
    return font;
}

} // namespace

ResourceCard::ResourceCard(QWidget *parent)
    : Card(inset, nullptr, parent), m_open(DesignSystem::prominentButton(QStringLiteral("Open"), this)),
      m_pin(new BorderedButton(QStringLiteral("Pin This Spot…"), QString(), this)),
      m_copy(new BorderedButton(QString(), QStringLiteral("doc.on.doc"), this)),
      m_more(new BorderedButton(QString(), QStringLiteral("ellipsis"), this)),
      m_stop(new BorderedButton(QStringLiteral("Stop"), QString(), this)),
      m_restart(new BorderedButton(QStringLiteral("Restart"), QString(), this))
{
    setFocusPolicy(Qt::StrongFocus);
    // The height is fixed at the size hint, while the width follows whatever the parent gives.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_copy->setToolTip(QStringLiteral("Copy"));
    m_copy->setAccessibleName(QStringLiteral("Copy"));
    m_more->setToolTip(QStringLiteral("More actions"));
    m_more->setAccessibleName(QStringLiteral("More actions"));
    // Pin, Stop and Restart start hidden; setContent shows them according to the content.
    m_pin->hide();
    m_stop->hide();
    m_restart->hide();

    connect(m_open, &QPushButton::clicked, this, &ResourceCard::openRequested);
    connect(m_pin, &QPushButton::clicked, this, &ResourceCard::pinRequested);
    connect(m_copy, &QPushButton::clicked, this, &ResourceCard::copyRequested);
    connect(m_stop, &QPushButton::clicked, this, &ResourceCard::stopRequested);
    connect(m_restart, &QPushButton::clicked, this, &ResourceCard::restartRequested);
    connect(m_more, &QPushButton::clicked, this,
            [this] { popup(makeMenu(this), m_more->mapToGlobal(QPoint(0, m_more->height() + 2))); });
    placeButtons();
}

void ResourceCard::setContent(Content content)
{
    // Binding identical content returns early, so there is no relayout and no repaint.
    if (content == m_content)
        return;
    // Only these three fields change which buttons are visible or how wide Open is, so only then
    // are the buttons laid out again.
    const bool buttonsChanged = content.openTitle != m_content.openTitle || content.pin != m_content.pin ||
                                content.jobRuns != m_content.jobRuns;
    // Focus on a button about to go moves to the card, not out of it.
    const bool focusLeaves =
        (m_open->hasFocus() && content.jobRuns) || ((m_stop->hasFocus() || m_restart->hasFocus()) && !content.jobRuns);
    m_content = std::move(content);
    m_open->setToolTip(m_content.openToolTip);
    if (buttonsChanged) {
        if (focusLeaves)
            setFocus(Qt::OtherFocusReason);
        m_open->setText(m_content.openTitle);
        m_open->updateGeometry();
        // A running job replaces Open with Stop and Restart.
        m_open->setVisible(!m_content.jobRuns);
        m_stop->setVisible(m_content.jobRuns);
        m_restart->setVisible(m_content.jobRuns);
        m_pin->setVisible(m_content.pin);
        placeButtons();
    }
    // Accessibility gets the title as the name, and the subtitle, badge and badge tooltip as the
    // description, for example "/home/me/src, READY" for a folder.
    setAccessibleName(m_content.title);
    QString description = m_content.subtitle + QStringLiteral(", ") + m_content.badge;
    if (!m_content.badgeToolTip.isEmpty())
        description += QStringLiteral(", ") + m_content.badgeToolTip;
    setAccessibleDescription(description);
    update();
}

int ResourceCard::textBlockHeight() const
{
    const int lines = QFontMetrics(titleFont()).height() + kTitleGap + QFontMetrics(subtitleFont()).height();
    // The title line, a 2 px gap and the subtitle line, but at least 30 px.
    return qMax(30, lines);
}

QRect ResourceCard::titleRect() const
{
    return {inset, textTop(), qMax(0, width() - 2 * inset), QFontMetrics(titleFont()).height()};
}

QRect ResourceCard::subtitleRect() const
{
    const int top = textTop() + QFontMetrics(titleFont()).height() + kTitleGap;
    return {inset, top, qMax(0, width() - 2 * inset), QFontMetrics(subtitleFont()).height()};
}

QString ResourceCard::badgeText() const
{
    const QFontMetrics metrics(badgeFont());
    const int glyph = m_content.badgeSymbol.isEmpty() ? 0 : metrics.height();
    // Never wider than half the card: a long host name ends in "…".
    const int maxText = qMax(0, width() / 2 - 2 * inset - glyph);
    return metrics.elidedText(m_content.badge, Qt::ElideRight, maxText);
}

QRectF ResourceCard::badgeRect() const
{
    // An empty badge gives an empty rectangle, which contains no point, so event() shows no badge
    // tooltip.
    if (m_content.badge.isEmpty())
        return {};
    const QFontMetrics metrics(badgeFont());
    const qreal glyph = m_content.badgeSymbol.isEmpty() ? 0 : metrics.height();
    const QString text = badgeText();
    // 7 px of padding on each side plus the glyph width, and 3 px above and below. The capsule is
    // right-aligned at the inset and centred on the tile's vertical middle.
    const qreal capsuleWidth = metrics.horizontalAdvance(text) + 14 + glyph;
    const qreal capsuleHeight = metrics.height() + 6;
    const qreal middle = inset + tileSize / 2.0;
    return {width() - inset - capsuleWidth, middle - capsuleHeight / 2, capsuleWidth, capsuleHeight};
}

QSize ResourceCard::sizeHint() const
{
    const int buttons = qMax(m_open->sizeHint().height(), m_copy->sizeHint().height());
    return {288, textTop() + textBlockHeight() + partSpacing + buttons + inset};
}

int ResourceCard::standardHeight()
{
    // Measured once from a default card on the first call and kept; the content doesn't affect it
    // because the buttons fix the row height.
    static const int height = ResourceCard().sizeHint().height();
    return height;
}

void ResourceCard::placeButtons()
{
    // Visible buttons go left to right in the fixed order below, 8 px apart, each centred
    // vertically on the taller of Open and Copy.
    const int top = textTop() + textBlockHeight() + partSpacing;
    const int row = qMax(m_open->sizeHint().height(), m_copy->sizeHint().height());
    int x = inset;
    for (QPushButton *button : {m_open, m_stop, m_restart, m_pin, m_copy, m_more}) {
        if (button->isHidden())
            continue;
        const QSize size = button->sizeHint();
        button->setGeometry(x, top + (row - size.height()) / 2, size.width(), size.height());
        x += size.width() + kButtonSpacing;
    }
}

void ResourceCard::resizeEvent(QResizeEvent *event)
{
    Card::resizeEvent(event);
    placeButtons();
}

void ResourceCard::paintEvent(QPaintEvent *event)
{
    Card::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF tile(inset, inset, tileSize, tileSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignSystem::gradient(m_content.color, tile));
    painter.drawPath(DesignSystem::continuousRoundedRect(tile, 0.3 * tileSize));
    SymbolCatalog::paint(painter, tile, m_content.symbol, Qt::white, 0.4 * tileSize);

    if (!m_content.badge.isEmpty()) {
        const QFont font = badgeFont();
        const QFontMetrics metrics(font);
        using Tone = Content::Tone;
        // MISSING or warning tone is orange, active tone is green, and anything else uses the
        // secondary colour; the capsule fill is the same colour at 12% opacity.
        const QColor ink = m_content.badge == QLatin1String("MISSING") || m_content.badgeTone == Tone::warning
                               ? DesignSystem::systemColor(DesignSystem::SystemColor::orange, palette())
                           : m_content.badgeTone == Tone::active
                               ? DesignSystem::systemColor(DesignSystem::SystemColor::green, palette())
                               : DesignSystem::secondaryColor(palette());
        const QRectF capsule = badgeRect();
        const qreal glyph = m_content.badgeSymbol.isEmpty() ? 0 : metrics.height();
        const QString text = badgeText();
        painter.setBrush(DesignSystem::withAlpha(ink, 0.12));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        if (glyph > 0) {
            SymbolCatalog::paint(painter, QRectF(capsule.left() + 6, capsule.top(), glyph, capsule.height()),
                                 m_content.badgeSymbol, ink, 0.9 * glyph);
        }
        painter.setPen(ink);
        painter.setFont(font);
        // The glyph's width is removed from the left, so the text centres in the space beside the
        // glyph.
        painter.drawText(capsule.adjusted(glyph, 0, 0, 0), Qt::AlignCenter, text);
    }

    const QRect title = titleRect();
    painter.setFont(titleFont());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont()).elidedText(m_content.title, Qt::ElideRight, title.width()));
    const QRect subtitle = subtitleRect();
    painter.setFont(subtitleFont());
    painter.setPen(DesignSystem::secondaryColor(palette()));
    // One line: a multi-line command shows its line breaks as spaces.
    QString line = m_content.subtitle;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(subtitleFont()).elidedText(line, Qt::ElideRight, subtitle.width()));

    DesignSystem::paintFocusRing(painter, this, QRectF(rect()), cornerRadius);
}

bool ResourceCard::event(QEvent *event)
{
    // The tooltip depends on the part under the pointer: the title, the subtitle or the badge's
    // explanation. Anywhere else hides any tooltip. The event is consumed in both cases.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QString text;
        if (titleRect().contains(help->pos()))
            text = m_content.title;
        else if (subtitleRect().contains(help->pos()))
            text = m_content.subtitle;
        else if (badgeRect().contains(help->pos()))
            text = m_content.badgeToolTip;
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return Card::event(event);
}

void ResourceCard::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is dropped, so keypad Enter counts as unmodified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Keys a focused button of the card passed on: Return presses that button, not Open.
    auto *focusedButton = qobject_cast<QPushButton *>(QApplication::focusWidget());
    if (focusedButton && focusedButton->parentWidget() != this)
        focusedButton = nullptr;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier) {
            if (focusedButton)
                focusedButton->click();
            else
                emit openRequested();
            return;
        }
        break;
    case Qt::Key_Delete:
        // Delete removes only when the card is editable and no card button has focus; without
        // focus on a button it is consumed even when nothing is removed.
        if (modifiers == Qt::NoModifier && !focusedButton) {
            if (m_content.editable)
                emit removeRequested();
            return;
        }
        break;
    // The Menu key and Shift+F10 open the full menu at the More button's lower-left corner.
    case Qt::Key_Menu:
        popup(makeMenu(this), mapToGlobal(m_more->geometry().bottomLeft()));
        return;
    case Qt::Key_F10:
        if (modifiers == Qt::ShiftModifier) {
            popup(makeMenu(this), mapToGlobal(m_more->geometry().bottomLeft()));
            return;
        }
        break;
    default:
        break;
    }
    Card::keyPressEvent(event);
}

void ResourceCard::contextMenuEvent(QContextMenuEvent *event)
{
    // A secondary click on a command card offers the job choices; elsewhere, and from the
    // keyboard, the card's own menu.
    if (event->reason() == QContextMenuEvent::Mouse && m_content.command)
        popup(makeCommandMenu(this), event->globalPos());
    else
        popup(makeMenu(this), event->globalPos());
}

void ResourceCard::popup(QMenu *menu, const QPoint &globalPosition)
{
    // The menu deletes itself on close, so each opening builds a fresh menu from the current
    // content.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

QMenu *ResourceCard::makeMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // openOnResume is optional: the checkable entry appears only when it is set, checked to its
    // value.
    if (m_content.openOnResume) {
        QAction *opens =
            menu->addAction(m_content.command ? QStringLiteral("Start on Resume") : QStringLiteral("Open on Resume"));
        opens->setCheckable(true);
        opens->setChecked(*m_content.openOnResume);
        connect(opens, &QAction::toggled, this, &ResourceCard::openOnResumeChanged);
        menu->addSeparator();
    }
    QAction *edit = menu->addAction(QStringLiteral("Edit…"), this, &ResourceCard::editRequested);
    edit->setEnabled(m_content.editable);
    menu->addAction(QStringLiteral("Copy"), this, &ResourceCard::copyRequested);
    if (m_content.revealable)
        menu->addAction(QStringLiteral("Show in File Manager"), this, &ResourceCard::revealRequested);
    if (m_content.command) {
        menu->addSeparator();
        addCommandItems(menu);
    }
    menu->addSeparator();
    QAction *remove = menu->addAction(QStringLiteral("Remove"), this, &ResourceCard::removeRequested);
    remove->setEnabled(m_content.editable);
    remove->setIcon(SymbolCatalog::icon(QStringLiteral("trash"),
                                        DesignSystem::systemColor(DesignSystem::SystemColor::red, palette()), 16));
    return menu;
}

QMenu *ResourceCard::makeCommandMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    addCommandItems(menu);
    return menu;
}

void ResourceCard::addCommandItems(QMenu *menu)
{
    // Stop and Restart appear only while a job runs. Reveal Output Log is disabled until the log
    // file exists. The toggle's wording names the mode the next run switches to.
    if (m_content.jobRuns) {
        menu->addAction(QStringLiteral("Stop"), this, &ResourceCard::stopRequested);
        menu->addAction(QStringLiteral("Restart"), this, &ResourceCard::restartRequested);
    }
    if (m_content.managedJob) {
        QAction *reveal = menu->addAction(QStringLiteral("Reveal Output Log"), this, &ResourceCard::revealLogRequested);
        reveal->setEnabled(!m_content.logPath.isEmpty() && QFileInfo::exists(m_content.logPath));
        menu->addAction(QStringLiteral("Run in Terminal Next Time"), this, &ResourceCard::managedJobToggled);
    } else {
        menu->addAction(QStringLiteral("Run in the Background Next Time"), this, &ResourceCard::managedJobToggled);
    }
}
