/*
 * Declares the detail header's main button, with three modes, an optional accent and a fixed size
 * taken from its widest title.
 */
#pragma once
// The detail header's main button: resume, pause, or a spinner while a switch runs.
#include <QAbstractButton>
#include <QColor>
#include <QTimer>

class MainActionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Mode { resume, pause, switching };
    // The least width sizeHint returns, however short the titles measure.
    static constexpr int minimumWidth = 112;

    explicit MainActionButton(QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    void setAccent(const QColor &accent);
    QString symbol() const;

    QSize sizeHint() const override;
    // Equal to sizeHint, so a layout never squeezes the button below its widest title.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateSpinner();

    Mode m_mode = Mode::resume;
    QColor m_accent;
    QTimer m_spin;
    int m_spinAngle = 0;
};
