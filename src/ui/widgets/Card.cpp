#include "ui/widgets/Card.h"

#include "ui/widgets/DesignSystem.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <QtMath>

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

namespace {

// Pixels: a few screenfuls of cards, well inside the pixmap cache.
constexpr qreal maximumCachedFace = 2048.0 * 1024;

void paintFace(QPainter &painter, const QRectF &bounds, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a compositor's blur, the material is a veil of the window colour's opposite: it lifts the
    // card off the background in light mode and lightens it a little in dark mode.
    const QColor material =
        dark ? QColor(255, 255, 255, qRound(0.07 * 255)) : QColor(255, 255, 255, qRound(0.62 * 255));
    painter.setPen(Qt::NoPen);
    painter.setBrush(material);
    painter.drawPath(DesignSystem::continuousRoundedRect(bounds, Card::cornerRadius));
    // A 1-pixel hairline inside the edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, qRound(0.08 * 255)), 1));
    painter.drawPath(
        DesignSystem::continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), Card::cornerRadius - 0.5));
}

} // namespace

void Card::paintEvent(QPaintEvent *event)
{
    const bool dark = DesignSystem::isDark(palette());
    const qreal ratio = devicePixelRatioF();
    // A card holding hundreds of lines is taller than any cache keeps: a face of that size would be
    // filled anew on every frame, so only the part being repainted is drawn.
    if (qreal(width()) * height() * ratio * ratio > maximumCachedFace) {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        paintFace(painter, QRectF(0, 0, width(), height()), dark);
        return;
    }
    // Antialiased curves are the dearest thing on screen, and a grid of cards shares one size:
    // each face is drawn once and then copied.
    const QString key =
        QStringLiteral("corvane-card:%1x%2@%3:%4").arg(width()).arg(height()).arg(ratio).arg(dark ? 1 : 0);
    QPixmap face;
    if (!QPixmapCache::find(key, &face)) {
        face = QPixmap(qCeil(width() * ratio), qCeil(height() * ratio));
        face.setDevicePixelRatio(ratio);
        face.fill(Qt::transparent);
        QPainter facePainter(&face);
        paintFace(facePainter, QRectF(0, 0, width(), height()), dark);
        facePainter.end();
        QPixmapCache::insert(key, face);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, face);
}
