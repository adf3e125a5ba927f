/*
 * Shows one PDF page fitted into the widget. It asks PdfPages for a rendering at that fit's
 * device-pixel size and draws the result when rendered arrives. Results for other pages are
 * ignored. A failure message stands in for the image until the page changes. Resizing or showing
 * restarts a 60 ms single-shot timer, so a drag-resize asks for one drawing.
 */
#include "reader/PdfPageView.h"

#include "reader/PdfPages.h"

#include <QPainter>
#include <QTimer>

PdfPageView::PdfPageView(PdfPages *pages, QWidget *parent)
    : QWidget(parent), m_pages(pages), m_resized(new QTimer(this))
{
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A window being resized asks for one drawing, once it stops.
    m_resized->setSingleShot(true);
    m_resized->setInterval(60);
    connect(m_resized, &QTimer::timeout, this, &PdfPageView::requestDrawing);
    connect(pages, &PdfPages::rendered, this, [this](int page, const QImage &image) {
        // Drops late results for a page no longer shown.
        if (page != m_page)
            return;
        m_image = image;
        m_imagePage = page;
        m_failure.clear();
        update();
    });
    connect(pages, &PdfPages::failed, this, [this](int page) {
        if (page != m_page)
            return;
        m_failure = QStringLiteral("Corvane couldn’t draw page %1.").arg(page + 1);
        update();
    });
}

// Out-of-range or unchanged pages are ignored. Clearing the failure lets a page that failed before
// be tried again.
void PdfPageView::setPage(int page)
{
    if (page < 0 || page >= m_pages->pageCount() || page == m_page)
        return;
    m_page = page;
    m_failure.clear();
    requestDrawing();
    update();
}

// For example, a 612×792-point page in a 400×400 area fits as about 309×400, centred with about 45
// px on each side. An empty page size or area gives the whole area.
QRectF PdfPageView::sheet() const
{
    const QSizeF points = m_pages->pageSize(m_page);
    const QRectF area = contentsRect();
    if (points.isEmpty() || area.isEmpty())
        return area;
    const QSizeF fitted = points.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void PdfPageView::requestDrawing()
{
    if (!m_failure.isEmpty() || !isVisible())
        return;
    // For example, a 309×400 sheet at pixel ratio 2 asks for 618×800 pixels.
    const QSize pixels = (sheet().size() * devicePixelRatioF()).toSize();
    if (showsDrawing() && m_image.size() == pixels)
        return;
    m_pages->request(m_page, pixels);
}

void PdfPageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_resized->start();
}

void PdfPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF page = sheet();
    painter.fillRect(page, Qt::white);
    if (!m_failure.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(page, Qt::AlignCenter | Qt::TextWordWrap, m_failure);
    } else if (m_imagePage == m_page && !m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(page, m_image);
    }
}

void PdfPageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_resized->start();
}
