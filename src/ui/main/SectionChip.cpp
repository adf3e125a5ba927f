#include "ui/main/SectionChip.h"

#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SymbolCatalog.h"

#include <QKeyEvent>
#include <QPainter>

SectionChip::SectionChip(ProjectSection section, QWidget *parent) : QAbstractButton(parent), m_section(section)
{
    setCheckable(true);
    setAutoExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setText(Sections::title(section));
    setAccessibleName(text());
    setFont(DesignSystem::font(DesignSystem::TextStyle::callout, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SectionChip::sizeHint() const
{
    // Measured in the heavier weight, so a chip keeps its width when it becomes the selected one.
    const QFontMetrics metrics(font());
    const int glyph = metrics.height();
    return {2 * 10 + glyph + 6 + metrics.horizontalAdvance(text()), metrics.height() + 2 * 7};
}

void SectionChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont face = font();
    face.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
    const QColor color = isChecked() ? palette().color(QPalette::WindowText) : DesignSystem::secondaryColor(palette());
    const QFontMetrics metrics(font());
    const int glyph = metrics.height();
    // Centred: the width leaves room for the heavier weight, and the slack splits evenly.
    const qreal content = glyph + 6 + QFontMetricsF(face).horizontalAdvance(text());
    const QRectF glyphRect((width() - content) / 2.0, (height() - glyph) / 2.0, glyph, glyph);
    SymbolCatalog::paint(painter, glyphRect, Sections::symbol(m_section), color, glyph * 0.85);
    painter.setFont(face);
    painter.setPen(color);
    painter.drawText(QRectF(glyphRect.right() + 6, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    DesignSystem::paintFocusRing(painter, this, QRectF(rect()), height() / 2.0 - 1);
}

void SectionChip::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    // Left and right walk along the row, as in a tab bar.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        focusNextPrevChild(event->key() == Qt::Key_Right);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
