#pragma once
// A hairline that separates parts of a screen; drawn in a tone of the palette so it suits either theme.
#include <QWidget>

class Divider final : public QWidget {
public:
    // inset: where the line starts, so rows of a group can keep it clear of their leading edge.
    explicit Divider(QWidget *parent = nullptr, int inset = 0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_inset;
};
