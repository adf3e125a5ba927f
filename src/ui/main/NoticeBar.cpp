/*
 * Builds the notice bar's row: an orange warning glyph, the selectable message and four buttons,
 * each wired to one store action. refresh copies the store's library message into the label and
 * picks which buttons show. Retry Opening shows while the library is unavailable; Retry Save and
 * Save a Copy show otherwise; Show Library Folder shows in both cases. Every handler, and refresh,
 * does nothing once the store is gone.
 */
#include "ui/main/NoticeBar.h"

#include "store/AppStore.h"
#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SymbolCatalog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// Each bar button is a BorderedButton, handed back as a QPushButton.
QPushButton *barButton(const QString &title)
{
    return new BorderedButton(title);
}

} // namespace

NoticeBar::NoticeBar(AppStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_message(new QLabel),
      m_retryOpening(barButton(QStringLiteral("Retry Opening"))), m_retrySave(barButton(QStringLiteral("Retry Save"))),
      m_saveCopy(barButton(QStringLiteral("Save a Copy…"))),
      m_showFolder(barButton(QStringLiteral("Show Library Folder")))
{
    auto *symbol = new QLabel;
    const int glyph = QFontMetrics(DesignSystem::font(DesignSystem::TextStyle::title3)).height();
    symbol->setPixmap(SymbolCatalog::pixmap(QStringLiteral("externaldrive.badge.exclamationmark"), QColor(255, 149, 0),
                                            glyph, devicePixelRatioF()));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setFont(DesignSystem::font(DesignSystem::TextStyle::body));
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(10);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_message, 1);
    row->addWidget(m_retryOpening);
    row->addWidget(m_retrySave);
    row->addWidget(m_saveCopy);
    row->addWidget(m_showFolder);

    connect(m_retryOpening, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->loadLibrary();
    });
    connect(m_retrySave, &QPushButton::clicked, this, [this] {
        // The message is cleared only when flush reports success; after a failed save the bar
        // keeps showing it.
        if (m_store && m_store->flush())
            m_store->setLibraryMessage(std::nullopt);
    });
    connect(m_saveCopy, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->actions().exportLibrary();
    });
    connect(m_showFolder, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->showLibraryLocation();
    });
    // Runs once so the label and buttons match the store before the bar first appears; later
    // changes need refresh to be called again.
    refresh();
}

void NoticeBar::refresh()
{
    if (!m_store)
        return;
    // A missing message leaves the label empty.
    m_message->setText(m_store->libraryMessage().value_or(QString()));
    const bool unavailable = m_store->libraryUnavailable();
    m_retryOpening->setVisible(unavailable);
    m_retrySave->setVisible(!unavailable);
    m_saveCopy->setVisible(!unavailable);
}

void NoticeBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor material = palette().color(QPalette::Window);
    // The fill is the window colour, lightened on a dark palette or darkened on a light one, then
    // made slightly translucent.
    material = DesignSystem::isDark(palette()) ? material.lighter(125) : material.darker(104);
    material.setAlphaF(0.92f);
    painter.fillRect(rect(), material);
    QColor hairline = DesignSystem::secondaryColor(palette());
    hairline.setAlphaF(0.18f);
    // A faint one-pixel line along the bottom edge separates the bar from what lies below.
    painter.fillRect(QRect(0, height() - 1, width(), 1), hairline);
}
