/*
 * Builds a horizontal row with one chip per section and paints a translucent pill-shaped capsule
 * behind the selected chip. select() finds the chip, checks it, then either animates the
 * "indicator" property from the current capsule to the chip's geometry or jumps straight there;
 * each animation frame goes through setIndicator, which repaints. When no slide is running,
 * paintEvent ignores the stored rectangle and reads the selected chip's current geometry, so a
 * relayout or resize keeps the capsule aligned without another select().
 */
#include "ui/main/SectionChipBar.h"

#include "ui/main/SectionChip.h"
#include "ui/widgets/Motion.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>

// The animation writes the "indicator" property declared in the header, so each frame lands in
// setIndicator.
SectionChipBar::SectionChipBar(QWidget *parent)
    : QWidget(parent), m_slide(new QPropertyAnimation(this, "indicator", this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(22, 8, 22, 8);
    row->setSpacing(4);
    for (ProjectSection section : Sections::allCases()) {
        auto *chip = new SectionChip(section, this);
        m_chips.push_back(chip);
        row->addWidget(chip);
    }
    // The trailing stretch keeps the chips packed to the left instead of spread across the bar.
    row->addStretch(1);
    m_slide->setDuration(Motion::springDurationMs());
    m_slide->setEasingCurve(Motion::spring(0.85));
}

void SectionChipBar::setIndicator(const QRectF &rect)
{
    m_indicator = rect;
    update();
}

void SectionChipBar::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    update();
}

void SectionChipBar::select(ProjectSection section)
{
    const auto chip = std::find_if(m_chips.begin(), m_chips.end(),
                                   [&](const SectionChip *candidate) { return candidate->section() == section; });
    if (chip == m_chips.end())
        return;
    (*chip)->setChecked(true);
    // False on the first selection (nothing selected yet) and on reselecting the same section;
    // both jump instead of slide.
    const bool moved = m_selected && *m_selected != section;
    m_selected = section;
    // Chips are children of this bar, so their geometry is already in the bar's coordinates.
    const QRectF target = QRectF((*chip)->geometry());
    if (moved && isVisible()) {
        m_slide->stop();
        // The indicator is invalid until something has set it; in that case the slide starts at
        // its target.
        m_slide->setStartValue(m_indicator.isValid() ? m_indicator : target);
        m_slide->setEndValue(target);
        m_slide->start();
    } else {
        // Stopping first keeps a running slide from overwriting the jump on its next frame.
        m_slide->stop();
        setIndicator(target);
    }
}

void SectionChipBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF capsule = m_indicator;
    // Outside the slide the capsule sits on the selected chip wherever the layout put it.
    if (m_slide->state() != QAbstractAnimation::Running && m_selected) {
        for (const SectionChip *chip : m_chips) {
            if (chip->section() == *m_selected)
                capsule = QRectF(chip->geometry());
        }
    }
    // Nothing is drawn before the first selection.
    if (!capsule.isValid())
        return;
    QColor fill = m_accent.isValid() ? m_accent : palette().color(QPalette::Highlight);
    fill.setAlphaF(0.16f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // Corner radius of half the height gives fully round ends.
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

void SectionChipBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Repaints so the capsule follows the chips the layout has just moved.
    update();
}
