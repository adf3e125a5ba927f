#pragma once
// The window colour with a faint indigo glow from the top-right corner; screens put their content on it.
#include <QWidget>

class AppBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal glowStartRadius = 20;
    static constexpr qreal glowEndRadius = 760;

    explicit AppBackground(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
