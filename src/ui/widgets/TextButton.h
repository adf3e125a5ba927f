#pragma once
// A flat button drawn here rather than by the style, so it looks the same on every desktop theme
// and follows palette changes without style sheets: plain (accent-coloured text) or prominent (filled).
#include <QPushButton>

class TextButton final : public QPushButton {
public:
    enum class Kind { plain, prominent };

    TextButton(const QString &title, Kind kind, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
};
