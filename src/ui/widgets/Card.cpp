#include "ui/widgets/Card.h"

#include "ui/widgets/DesignSystem.h"

#include <QPainter>
#include <QVBoxLayout>

Card::Card(int padding, QWidget *content, QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_padding(padding)
{
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(0);
    if (content)
        setContent(content);
}

void Card::setPadding(int padding)
{
    m_padding = padding;
    m_layout->setContentsMargins(padding, padding, padding, padding);
}

void Card::setContent(QWidget *content)
{
    if (content == m_content)
        return;
    if (m_content) {
        m_layout->removeWidget(m_content);
        delete m_content;
    }
    m_content = content;
    if (m_content)
        m_layout->addWidget(m_content);
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // Without a compositor's blur, the material is a veil of the window colour's opposite: it lifts the
    // card off the background in light mode and lightens it a little in dark mode.
    const QColor material = DesignSystem::isDark(palette()) ? QColor(255, 255, 255, qRound(0.07 * 255))
                                                            : QColor(255, 255, 255, qRound(0.62 * 255));
    painter.setPen(Qt::NoPen);
    painter.setBrush(material);
    painter.drawPath(DesignSystem::continuousRoundedRect(bounds, cornerRadius));
    // A 1-pixel hairline inside the edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, qRound(0.08 * 255)), 1));
    painter.drawPath(DesignSystem::continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
}
