#pragma once
// A label drawn in the secondary or tertiary colour of whatever palette it currently has.
#include <QLabel>

class ToneLabel : public QLabel {
    Q_OBJECT
public:
    enum class Tone { secondary, tertiary };
    explicit ToneLabel(const QString &text = {}, Tone tone = Tone::secondary, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTone();
    Tone m_tone;
};
