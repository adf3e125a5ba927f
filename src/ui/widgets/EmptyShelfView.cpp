/*
 * Builds the empty-state panel as one column centred between two equal stretches: a round symbol
 * badge, a headline title, a wrapped callout message and a prominent button. The children are
 * created without a parent and are adopted when the layout installed on this widget takes them.
 * The setters change the content in place. A click always goes through m_action, which is read at
 * click time, so setAction can replace the callback without reconnecting.
 */
#include "ui/widgets/EmptyShelfView.h"

#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SymbolCatalog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The empty-state symbol: a medium-weight glyph in the secondary colour on a faint round backdrop.
class SymbolBadge final : public QWidget {
public:
    SymbolBadge(const QString &symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol)
    {
        // The size is fixed at 76 (34 * 2 + 8), so the badge stays a constant circle whatever
        // width the column has.
        setFixedSize(kDiameter, kDiameter);
    }
    void setSymbol(const QString &symbol)
    {
        m_symbol = symbol;
        // The symbol only appears in paintEvent, so a repaint is scheduled for the new one to
        // show.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor faint = DesignSystem::secondaryColor(palette());
        // The backdrop is the secondary colour at 8% opacity.
        faint.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(faint);
        painter.drawEllipse(QRectF(rect()));
        // The glyph is drawn at 34 px, centred in the 76 px circle, which leaves 21 px on each
        // side.
        SymbolCatalog::paint(painter, QRectF(rect()), m_symbol, DesignSystem::secondaryColor(palette()),
                             EmptyShelfView::symbolSize);
    }

private:
    static constexpr int kDiameter = EmptyShelfView::symbolSize * 2 + 8;
    QString m_symbol;
};

} // namespace

EmptyShelfView::EmptyShelfView(const QString &symbol, const QString &title, const QString &message,
                               const QString &actionTitle, std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_symbol(new SymbolBadge(symbol, nullptr)), m_title(new QLabel(title)),
      m_message(new ToneLabel(message)), m_button(DesignSystem::prominentButton(actionTitle)),
      m_action(std::move(action))
{
    // The minimum height keeps the panel from collapsing, and MinimumExpanding lets it grow
    // vertically to fill the space it is given.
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
    // This stretch and the matching one at the end have equal factors, so the group stays
    // vertically centred.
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
        // An empty action makes the button do nothing, but the button stays visible.
        if (m_action)
            m_action();
    });
}

void EmptyShelfView::setSymbol(const QString &symbol)
{
    // This cast is valid because the constructor always creates m_symbol as a SymbolBadge.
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
    // The layout must read the button's size hint again, because the new text can change its
    // width.
    m_button->updateGeometry();
    m_action = std::move(action);
}
