#pragma once
// A quiet secondary button: a light rounded fill with a hairline border, an optional symbol and
// an optional text. Used where a desktop style's own button would look heavier than its neighbours.
#include <QPushButton>

class BorderedButton : public QPushButton {
    Q_OBJECT
public:
    explicit BorderedButton(const QString &text, const QString &symbol = {}, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};
