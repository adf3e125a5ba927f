#pragma once
// One counter of the overview: the symbol in its colour, the count large and the title below it, on a
// card with a thin light outline. The whole card is one button.
#include "ui/widgets/DesignSystem.h"

#include <QAbstractButton>

class QLabel;
class SymbolGlyph;

class MetricCard final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 16;

    MetricCard(const QString &title, const QString &symbol, DesignSystem::SystemColor color, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString title() const;
    QString value() const;
    DesignSystem::SystemColor color() const { return m_color; }
    SymbolGlyph *symbolView() const { return m_symbol; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *valueLabel() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DesignSystem::SystemColor m_color;
    SymbolGlyph *m_symbol;
    QLabel *m_value;
    QLabel *m_title;
};
