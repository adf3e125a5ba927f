/*
 * Paints the detail header's main button itself: a rounded accent gradient with a glyph and a
 * title centred together. The glyph is a catalog symbol for resume and pause, and a turning arc
 * while a switch runs. setMode sets the title and the accessible name, then starts or stops the
 * spin timer, whose ticks advance the arc's angle and repaint. sizeHint measures all three titles,
 * so the button's width stays put when the mode changes.
 */
#include "ui/main/MainActionButton.h"

#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SymbolCatalog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace {

QString mainTitle(MainActionButton::Mode mode)
{
    switch (mode) {
    case MainActionButton::Mode::resume:
        return QStringLiteral("Resume Project");
    case MainActionButton::Mode::pause:
        return QStringLiteral("True Pause");
    case MainActionButton::Mode::switching:
        return QStringLiteral("Switching…");
    }
    // Reached only for a value outside the enum; the title is then empty.
    return {};
}

} // namespace

MainActionButton::MainActionButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(DesignSystem::font(DesignSystem::TextStyle::body, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Each 30 ms tick turns the arc by 12 degrees, so one full turn takes 30 ticks, or 900 ms.
    m_spin.setInterval(30);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 12) % 360;
        update();
    });
    // Goes through setMode so the title, the accessible name and the stopped timer all match the
    // first mode.
    setMode(Mode::resume);
}

void MainActionButton::setMode(Mode mode)
{
    m_mode = mode;
    setText(mainTitle(mode));
    setAccessibleName(text());
    updateSpinner();
    update();
}

void MainActionButton::setAccent(const QColor &accent)
{
    // An unchanged colour skips the repaint.
    if (accent == m_accent)
        return;
    m_accent = accent;
    update();
}

QString MainActionButton::symbol() const
{
    switch (m_mode) {
    case Mode::resume:
        return QStringLiteral("play.fill");
    case Mode::pause:
        return QStringLiteral("pause.fill");
    case Mode::switching:
        return {};
    }
    return {};
}

QSize MainActionButton::sizeHint() const
{
    // As wide as the widest of its three texts, so the header does not shift when it changes.
    const QFontMetrics metrics(font());
    int text = 0;
    for (Mode mode : {Mode::resume, Mode::pause, Mode::switching})
        text = std::max(text, metrics.horizontalAdvance(mainTitle(mode)));
    const int glyph = metrics.height();
    // The width is 16 pixels of padding on each side, a glyph square as tall as a line, a 7-pixel
    // gap, then the widest title. With a 17-pixel line and a 90-pixel widest title that gives 32 +
    // 17 + 7 + 90 = 146, above minimumWidth. The height is the line plus 9 pixels above and below.
    return {std::max(minimumWidth, 2 * 16 + glyph + 7 + text), metrics.height() + 2 * 9};
}

void MainActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // An invalid accent, as before setAccent is first called, falls back to the palette's
    // highlight colour.
    QColor fill = m_accent.isValid() ? m_accent : palette().color(QPalette::Highlight);
    if (isDown())
        fill = fill.darker(112);
    if (!isEnabled())
        painter.setOpacity(0.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignSystem::gradient(fill, bounds));
    painter.drawPath(DesignSystem::continuousRoundedRect(bounds, 9));
    // Opacity is reset here, so only the fill dims while disabled; the glyph and title stay full
    // white.
    painter.setOpacity(1);

    const QFontMetrics metrics(font());
    const int glyph = metrics.height();
    const int contentWidth = glyph + 7 + metrics.horizontalAdvance(text());
    // The glyph and title are centred as one block. At width 146 with 17 + 7 + 90 = 114 of
    // content, the glyph's left edge lands at 16.
    const QRectF glyphRect((width() - contentWidth) / 2.0, (height() - glyph) / 2.0, glyph, glyph);
    if (m_mode == Mode::switching) {
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree. The arc spans 270 degrees, and its start
        // moves to -m_spinAngle, so it turns clockwise as the angle grows.
        painter.drawArc(glyphRect.adjusted(2, 2, -2, -2), -m_spinAngle * 16, 270 * 16);
    } else {
        SymbolCatalog::paint(painter, glyphRect, symbol(), Qt::white, glyph * 0.9);
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRectF(glyphRect.right() + 7, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    DesignSystem::paintFocusRing(painter, this, bounds, 8);
}

void MainActionButton::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click an enabled button; every other key, Space included, goes to
    // QAbstractButton's own handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void MainActionButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Repaints on an enabled change because paintEvent dims the fill while the button is disabled.
    if (event->type() == QEvent::EnabledChange)
        update();
}

void MainActionButton::updateSpinner()
{
    if (m_mode == Mode::switching)
        m_spin.start();
    else
        m_spin.stop();
}
