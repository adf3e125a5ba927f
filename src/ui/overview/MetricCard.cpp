/*
 * A clickable counter card. The whole widget is one QAbstractButton, and its labels and glyph let
 * mouse events pass through, so a click anywhere on the card reaches the button. setValue replaces
 * the large number only when it changes. paintEvent draws the rounded card with a white fill whose
 * strength shifts for hover and press, then adds a focus ring.
 */
#include "ui/overview/MetricCard.h"

#include "ui/overview/OverviewBlocks.h"
#include "ui/widgets/Eliding.h"
#include "ui/widgets/ToneLabel.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

MetricCard::MetricCard(const QString &title, const QString &symbol, DesignSystem::SystemColor color, QWidget *parent)
    : QAbstractButton(parent), m_color(color), m_symbol(new SymbolGlyph(symbol, 20)),
      m_value(new Eliding<QLabel>(QStringLiteral("0"))), m_title(new Eliding<ToneLabel>(title))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    // Equal widths come from the row's stretch factors, not from what each card would like.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    m_symbol->setSystemColor(color);
    m_value->setFont(DesignSystem::font(TextStyle::title, QFont::Bold));
    m_title->setFont(DesignSystem::font(TextStyle::subheadline));
    // The labels pass mouse events through to the card, so hovering and pressing over the text
    // still count as the button's.
    for (QWidget *label : {static_cast<QWidget *>(m_value), static_cast<QWidget *>(m_title)}) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(4);
    layout->addWidget(m_symbol, 0, Qt::AlignLeft);
    layout->addSpacing(4);
    layout->addWidget(m_value);
    layout->addWidget(m_title);
}

void MetricCard::setValue(const QString &value)
{
    if (m_value->text() != value)
        m_value->setText(value);
}

QString MetricCard::title() const
{
    return m_title->text();
}

QString MetricCard::value() const
{
    return m_value->text();
}

void MetricCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel keeps the one-pixel outline on whole pixels.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool dark = DesignSystem::isDark(palette());
    // The fill is the opacity of a white overlay. In light mode it is 0.62, 0.74 on hover and 0.50
    // when pressed. In dark mode it is 0.07, 0.10 on hover and 0.13 when pressed. qBound keeps it
    // within 0 to 1.
    qreal fill = dark ? 0.07 : 0.62;
    if (isDown())
        fill += dark ? 0.06 : -0.12;
    else if (underMouse())
        fill += dark ? 0.03 : 0.12;
    painter.setPen(QPen(dark ? QColor(255, 255, 255, qRound(0.12 * 255)) : QColor(0, 0, 0, qRound(0.08 * 255)), 1));
    painter.setBrush(QColor(255, 255, 255, qRound(qBound(0.0, fill, 1.0) * 255)));
    painter.drawPath(DesignSystem::continuousRoundedRect(bounds, cornerRadius));
    DesignSystem::paintFocusRing(painter, this, QRectF(rect()), cornerRadius, 0.5);
}
