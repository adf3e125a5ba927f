/*
 * Gives the label its palette's secondary or tertiary colour on both text roles. It applies this
 * at construction and again after every palette change, so a theme switch recolours it.
 */
#include "ui/widgets/ToneLabel.h"

#include "ui/widgets/DesignSystem.h"

#include <QEvent>

ToneLabel::ToneLabel(const QString &text, Tone tone, QWidget *parent) : QLabel(text, parent), m_tone(tone)
{
    applyTone();
}

void ToneLabel::changeEvent(QEvent *event)
{
    // The base handler runs first so palette() already holds the new colours when the tone is
    // derived from them.
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTone();
}

void ToneLabel::applyTone()
{
    const QColor wanted =
        m_tone == Tone::secondary ? DesignSystem::secondaryColor(palette()) : DesignSystem::tertiaryColor(palette());
    // Setting the palette raises another PaletteChange; stop once the colour is right.
    if (palette().color(QPalette::WindowText) == wanted && palette().color(QPalette::Text) == wanted)
        return;
    QPalette tinted = palette();
    tinted.setColor(QPalette::WindowText, wanted);
    tinted.setColor(QPalette::Text, wanted);
    setPalette(tinted);
}
