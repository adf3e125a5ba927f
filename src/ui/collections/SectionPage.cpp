/*
 * Lays out the page as a frameless scroll area holding a centred column whose width is capped. It
 * also holds refreshes back while the page is hidden. requestRefresh either runs refresh now or
 * sets m_stale, and showEvent then runs a single refresh however many changes were missed. m_stale
 * starts true, so the first show always refreshes. The file also formats stored timestamps for
 * display.
 */
#include "ui/collections/SectionPage.h"

#include "model/Timestamp.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

SectionPage::SectionPage(int maximumColumnWidth, int partSpacing, QWidget *parent)
    : QWidget(parent), m_scroll(new QScrollArea), m_column(new QVBoxLayout)
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget with no horizontal bar makes the page exactly as wide as the viewport, so
    // the page scrolls only vertically.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *centred = new QHBoxLayout(page);
    centred->setContentsMargins(sideMargin, 22, sideMargin, 26);
    centred->setSpacing(0);
    auto *columnWidget = new QWidget;
    columnWidget->setMaximumWidth(maximumColumnWidth);
    // Ignored: a long text inside never asks for more width than the window gives.
    columnWidget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    columnWidget->setLayout(m_column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(partSpacing);
    // The column has stretch 1 and the spacers have stretch 0. The column grows up to its maximum
    // width, and the spacers then split what is left, which keeps the column centred.
    centred->addStretch(0);
    centred->addWidget(columnWidget, 1);
    centred->addStretch(0);
    m_scroll->setWidget(page);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
}

void SectionPage::requestRefresh()
{
    // When hidden, the refresh is only recorded.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    refresh();
}

void SectionPage::showEvent(QShowEvent *event)
{
    // The base handler runs first, so the page is visible when refresh runs.
    QWidget::showEvent(event);
    if (m_stale) {
        m_stale = false;
        refresh();
    }
}

QString shortDateTime(double timestamp, const QLocale &locale)
{
    const QDateTime local = Time::toDateTime(timestamp).toLocalTime();
    // An abbreviated month reads the same in every locale's order; seconds are noise here.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Drops the seconds, so "HH:mm:ss" becomes "HH:mm". A format without ":ss" is left as it is.
    timeFormat.remove(QStringLiteral(":ss"));
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), timeFormat);
}
