#pragma once
// Small pieces the overview's cards share: a bare symbol in a colour, and a plain button that holds
// a row of labels and only shows a soft fill while hovered or pressed.
#include "ui/widgets/DesignSystem.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <optional>

// One symbol glyph, no tile behind it. A named system colour follows the palette's theme.
class SymbolGlyph final : public QWidget {
public:
    SymbolGlyph(const QString &symbol, int size, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    // The colour it draws in now.
    QColor color() const;
    void setColor(const QColor &color);
    void setSystemColor(DesignSystem::SystemColor color);
    std::optional<DesignSystem::SystemColor> systemColor() const { return m_systemColor; }

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_size;
    QColor m_color;
    std::optional<DesignSystem::SystemColor> m_systemColor;
};

// A borderless button laid out like a row; its child widgets never take the mouse from it.
class PlainRowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainRowButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Children added after construction pass clicks through to the button.
    void childEvent(QChildEvent *event) override;
};
