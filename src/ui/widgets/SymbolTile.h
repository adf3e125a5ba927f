/*
 * Holds the symbol name, base colour and side length. The widget is pinned to that side in both
 * directions, and sizeHint and minimumSizeHint report the same square, so layouts never stretch or
 * shrink it.
 */
#pragma once
// A square tile with a white symbol on a gradient of `color`.
#include <QColor>
#include <QWidget>

class SymbolTile : public QWidget {
    Q_OBJECT
public:
    SymbolTile(const QString &symbol, const QColor &color, int size, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    int tileSize() const { return m_size; }
    void setSymbol(const QString &symbol);
    void setColor(const QColor &color);
    void setTileSize(int size);

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_color;
    int m_size;
};
