#pragma once
// One PDF page, fitted into the widget on a white sheet. The page is drawn by PdfPages away from
// this process; until it arrives the sheet stays blank, and a page that cannot be drawn says so.
#include <QImage>
#include <QWidget>

class PdfPages;
class QTimer;

class PdfPageView : public QWidget {
    Q_OBJECT

public:
    explicit PdfPageView(PdfPages *pages, QWidget *parent = nullptr);

    // 0-based; a page outside the document is ignored.
    int page() const { return m_page; }
    void setPage(int page);
    // Whether the page on screen is drawn, and the text shown instead when it could not be.
    bool showsDrawing() const { return !m_image.isNull() && m_imagePage == m_page; }
    QString failure() const { return m_failure; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Where the sheet goes for the current page, in widget coordinates.
    QRectF sheet() const;
    void requestDrawing();

    PdfPages *m_pages;
    QTimer *m_resized; // a child of this widget
    int m_page = 0;
    QImage m_image;
    int m_imagePage = -1;
    QString m_failure;
};
