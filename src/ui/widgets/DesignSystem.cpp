#include "ui/widgets/DesignSystem.h"

#include "ui/widgets/SymbolCatalog.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The desktop's body font stands for a 13-point body text; every style keeps its proportion to it.
constexpr qreal kBodyPoints = 13;

qreal stylePoints(DesignSystem::TextStyle style)
{
    using S = DesignSystem::TextStyle;
    switch (style) {
    case S::largeTitle:
        return 26;
    case S::title:
        return 22;
    case S::title2:
        return 17;
    case S::title3:
        return 15;
    case S::headline:
        return 13;
    case S::body:
        return 13;
    case S::callout:
        return 12;
    case S::subheadline:
        return 11;
    case S::footnote:
        return 10;
    case S::caption:
        return 10;
    }
    return kBodyPoints;
}

// Flat buttons drawn here rather than by the style, so they look the same on every desktop theme
// and follow palette changes without style sheets.
class TextButton final : public QPushButton {
public:
    enum class Kind { plain, prominent };

    TextButton(const QString &title, Kind kind, QWidget *parent) : QPushButton(title, parent), m_kind(kind)
    {
        setCursor(Qt::PointingHandCursor);
        setFont(DesignSystem::font(DesignSystem::TextStyle::body,
                                   kind == Kind::prominent ? std::optional(QFont::DemiBold) : std::nullopt));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        if (m_kind == Kind::prominent)
            return {textWidth + 2 * 14, metrics.height() + 2 * 6};
        return {textWidth + 2 * 4, metrics.height() + 2 * 3};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        const bool enabled = isEnabled();
        const bool pressed = isDown();
        const bool hovered = underMouse();
        if (m_kind == Kind::prominent) {
            QColor fill = pressed ? accent.darker(115) : hovered ? accent.lighter(108) : accent;
            if (!enabled)
                fill.setAlphaF(0.4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPath(DesignSystem::continuousRoundedRect(QRectF(rect()), 7));
            QColor textColor = palette().color(QPalette::HighlightedText);
            if (!enabled)
                textColor.setAlphaF(0.7);
            painter.setPen(textColor);
        } else {
            QColor textColor = pressed ? accent.darker(130) : accent;
            if (!enabled)
                textColor = DesignSystem::tertiaryColor(palette());
            painter.setPen(textColor);
        }
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        // A ring only when focus arrived from the keyboard, so a click leaves no mark.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            QColor ring = accent;
            ring.setAlphaF(0.5);
            painter.setPen(QPen(ring, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(DesignSystem::continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6));
        }
    }

private:
    Kind m_kind;
};

// The empty-state symbol: a medium-weight glyph in the secondary colour on a faint round backdrop.
class SymbolBadge final : public QWidget {
public:
    SymbolBadge(const QString &symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol)
    {
        setFixedSize(kDiameter, kDiameter);
    }
    void setSymbol(const QString &symbol)
    {
        m_symbol = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor faint = DesignSystem::secondaryColor(palette());
        faint.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(faint);
        painter.drawEllipse(QRectF(rect()));
        SymbolCatalog::paint(painter, QRectF(rect()), m_symbol, DesignSystem::secondaryColor(palette()),
                             EmptyShelfView::symbolSize);
    }

private:
    static constexpr int kDiameter = EmptyShelfView::symbolSize * 2 + 8;
    QString m_symbol;
};

} // namespace

namespace DesignSystem {

QFont font(TextStyle style, std::optional<QFont::Weight> weight)
{
    QFont font = QApplication::font();
    const qreal bodyPixels = QFontInfo(font).pixelSize() > 0 ? QFontInfo(font).pixelSize() : kBodyPoints;
    font.setPixelSize(qMax(1, qRound(stylePoints(style) * bodyPixels / kBodyPoints)));
    if (weight)
        font.setWeight(*weight);
    else if (style == TextStyle::headline)
        font.setWeight(QFont::Bold);
    return font;
}

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor secondaryColor(const QPalette &palette)
{
    return isDark(palette) ? QColor(255, 255, 255, qRound(0.55 * 255)) : QColor(0, 0, 0, qRound(0.5 * 255));
}

QColor tertiaryColor(const QPalette &palette)
{
    return isDark(palette) ? QColor(255, 255, 255, qRound(0.25 * 255)) : QColor(0, 0, 0, qRound(0.26 * 255));
}

QColor indigo(const QPalette &palette)
{
    return isDark(palette) ? QColor(94, 92, 230) : QColor(88, 86, 214);
}

QLinearGradient gradient(const QColor &color, const QRectF &rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, color.lighter(118));
    gradient.setColorAt(1, color);
    return gradient;
}

QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    // Each corner is one cubic that starts 1.28 radii from the corner, tangent to both edges, so the
    // curvature grows gradually instead of jumping at the arc's ends.
    const qreal extent = qMin(radius * 1.28, qMin(rect.width(), rect.height()) / 2);
    const qreal handle = extent * 0.23;
    const qreal l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + extent, t);
    path.lineTo(r - extent, t);
    path.cubicTo(r - handle, t, r, t + handle, r, t + extent);
    path.lineTo(r, b - extent);
    path.cubicTo(r, b - handle, r - handle, b, r - extent, b);
    path.lineTo(l + extent, b);
    path.cubicTo(l + handle, b, l, b - handle, l, b - extent);
    path.lineTo(l, t + extent);
    path.cubicTo(l, t + handle, l + handle, t, l + extent, t);
    path.closeSubpath();
    return path;
}

QPushButton *prominentButton(const QString &title, QWidget *parent)
{
    return new TextButton(title, TextButton::Kind::prominent, parent);
}

} // namespace DesignSystem

ToneLabel::ToneLabel(const QString &text, Tone tone, QWidget *parent) : QLabel(text, parent), m_tone(tone)
{
    applyTone();
}

void ToneLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTone();
}

void ToneLabel::applyTone()
{
    const QColor wanted =
        m_tone == Tone::secondary ? DesignSystem::secondaryColor(palette()) : DesignSystem::tertiaryColor(palette());
    // Setting the palette raises another PaletteChange; stop once the colour is right.
    if (palette().color(QPalette::WindowText) == wanted && palette().color(QPalette::Text) == wanted)
        return;
    QPalette tinted = palette();
    tinted.setColor(QPalette::WindowText, wanted);
    tinted.setColor(QPalette::Text, wanted);
    setPalette(tinted);
}

SymbolTile::SymbolTile(const QString &symbol, const QColor &color, int size, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_color(color), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(m_size, m_size);
}

void SymbolTile::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolTile::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void SymbolTile::setTileSize(int size)
{
    if (size == m_size)
        return;
    m_size = size;
    setFixedSize(m_size, m_size);
    updateGeometry();
    update();
}

void SymbolTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, m_size, m_size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignSystem::gradient(m_color, tile));
    painter.drawPath(DesignSystem::continuousRoundedRect(tile, 0.3 * m_size));
    SymbolCatalog::paint(painter, tile, m_symbol, Qt::white, 0.4 * m_size);
}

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

AppBackground::AppBackground(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AppBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QPointF corner = layoutDirection() == Qt::RightToLeft ? QPointF(0, 0) : QPointF(width(), 0);
    QRadialGradient glow(corner, glowEndRadius, corner, glowStartRadius);
    QColor tint = DesignSystem::indigo(palette());
    QColor clear = tint;
    tint.setAlphaF(0.10);
    clear.setAlphaF(0);
    glow.setColorAt(0, tint);
    glow.setColorAt(1, clear);
    painter.fillRect(rect(), glow);
}

SectionTitle::SectionTitle(const QString &title, const std::optional<QString> &subtitle,
                           const std::optional<QString> &actionTitle, std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(title)), m_subtitle(new ToneLabel),
      m_actionButton(new TextButton(QString(), TextButton::Kind::plain, nullptr))
{
    m_title->setFont(DesignSystem::font(DesignSystem::TextStyle::title2, QFont::DemiBold));
    m_subtitle->setFont(DesignSystem::font(DesignSystem::TextStyle::callout));
    m_subtitle->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(texts, 1);
    row->addWidget(m_actionButton, 0, Qt::AlignVCenter);

    connect(m_actionButton, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    setSubtitle(subtitle);
    setAction(actionTitle, std::move(action));
}

void SectionTitle::setTitle(const QString &title)
{
    m_title->setText(title);
}

void SectionTitle::setSubtitle(const std::optional<QString> &subtitle)
{
    m_subtitle->setText(subtitle.value_or(QString()));
    m_subtitle->setVisible(subtitle.has_value());
}

void SectionTitle::setAction(const std::optional<QString> &actionTitle, std::function<void()> action)
{
    m_actionTitle = actionTitle;
    m_action = std::move(action);
    refreshAction();
}

void SectionTitle::refreshAction()
{
    const bool shown = m_actionTitle.has_value() && bool(m_action);
    m_actionButton->setText(m_actionTitle.value_or(QString()));
    m_actionButton->updateGeometry();
    m_actionButton->setVisible(shown);
}

EmptyShelfView::EmptyShelfView(const QString &symbol, const QString &title, const QString &message,
                               const QString &actionTitle, std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_symbol(new SymbolBadge(symbol, nullptr)), m_title(new QLabel(title)),
      m_message(new ToneLabel(message)), m_button(DesignSystem::prominentButton(actionTitle)),
      m_action(std::move(action))
{
    setMinimumHeight(minimumPanelHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);

    m_title->setFont(DesignSystem::font(DesignSystem::TextStyle::headline));
    m_title->setAlignment(Qt::AlignCenter);
    m_message->setFont(DesignSystem::font(DesignSystem::TextStyle::callout));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(messageMaximumWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(itemSpacing);
    column->addStretch(1);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    // Not aligned in the column: an aligned label keeps its one-line width and its wrapped lines get
    // cut off. Between two stretches it takes up to its maximum width and stays centred.
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *messageRow = new QHBoxLayout;
    messageRow->setContentsMargins(0, 0, 0, 0);
    messageRow->setSpacing(0);
    messageRow->addStretch();
    messageRow->addWidget(m_message, 1);
    messageRow->addStretch();
    column->addLayout(messageRow);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void EmptyShelfView::setSymbol(const QString &symbol)
{
    static_cast<SymbolBadge *>(m_symbol)->setSymbol(symbol);
}

void EmptyShelfView::setTitle(const QString &title)
{
    m_title->setText(title);
}

void EmptyShelfView::setMessage(const QString &message)
{
    m_message->setText(message);
}

void EmptyShelfView::setAction(const QString &actionTitle, std::function<void()> action)
{
    m_button->setText(actionTitle);
    m_button->updateGeometry();
    m_action = std::move(action);
}
