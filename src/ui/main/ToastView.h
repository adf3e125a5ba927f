#pragma once
// A capsule with a symbol and a short text. It paints its own shadow and fades as it moves, so
// the animation can drive both with plain properties.
#include <QWidget>

class ToastView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
public:
    static constexpr int horizontalPadding = 18;
    static constexpr int verticalPadding = 11;
    static constexpr int shadowRadius = 18;
    static constexpr int shadowOffset = 8;
    static constexpr int bottomSpace = 22;
    // Room around the capsule for its shadow, which sits lower than the capsule.
    static constexpr int topMargin = shadowRadius - shadowOffset;
    static constexpr int bottomMargin = shadowRadius + 2 * shadowOffset;

    explicit ToastView(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QString symbol() const { return m_symbol; }
    void setMessage(const QString &text, const QString &symbol);
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF capsuleRect() const;

    QString m_text;
    QString m_symbol;
    qreal m_opacity = 1;
};
