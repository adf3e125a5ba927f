/*
 * Builds one card row: a painted tile with the symbol, a stack of a bold title over a wrapping
 * message, and a bordered button on the right. The tile is a local widget that paints its own
 * background and symbol, so it needs no image assets. The click on the button runs the action
 * given to the constructor, if any; the card keeps that action for its whole life and never
 * changes it.
 */
#include "ui/collections/CaptureSuggestionCard.h"

#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The symbol in indigo on a faint indigo square.
class IndigoTile final : public QWidget {
public:
    // All of the tile's geometry derives from this size: the corner radius and the symbol size
    // both scale with it.
    static constexpr int size = 40;
    IndigoTile(const QString &symbol, QWidget *parent) : QWidget(parent), m_symbol(symbol) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor indigo = DesignSystem::indigo(palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignSystem::withAlpha(indigo, 0.11));
        // With size 40 the corner radius is 0.3 * 40 = 12, on a fill at 11% opacity of the indigo.
        painter.drawPath(DesignSystem::continuousRoundedRect(QRectF(rect()), 0.3 * size));
        // The symbol is centred on the whole tile with 0.45 * 40 = 18 as its size, drawn in the
        // full indigo.
        SymbolCatalog::paint(painter, QRectF(rect()), m_symbol, indigo, 0.45 * size);
    }

private:
    QString m_symbol;
};

} // namespace

CaptureSuggestionCard::CaptureSuggestionCard(const QString &symbol, const QString &title, const QString &message,
                                             const QString &buttonTitle, std::function<void()> action, QWidget *parent)
    : Card(16, nullptr, parent), m_symbol(symbol), m_title(new QLabel(title)), m_message(new ToneLabel(message)),
      m_button(new BorderedButton(buttonTitle)), m_action(std::move(action))
{
    m_title->setFont(DesignSystem::font(DesignSystem::TextStyle::headline));
    m_message->setFont(DesignSystem::font(DesignSystem::TextStyle::callout));
    m_message->setWordWrap(true);
    // The Ignored horizontal policy lets the title get narrower than its text, so a long title
    // can't force the card wider; the row's stretch decides its width instead.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *content = new QWidget;
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new IndigoTile(symbol, content), 0, Qt::AlignVCenter);
    // Only the texts stretch, so the tile and the button keep their own widths and the texts take
    // whatever is left.
    row->addLayout(texts, 1);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    setContent(content);

    // An empty action is allowed; the click then does nothing.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}
