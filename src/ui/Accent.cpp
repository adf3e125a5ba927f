/*
 * Converts a project's accent into a QColor from fractional red, green and blue.
 */
#include "ui/Accent.h"

QColor accentColor(AccentColor accent)
{
    const AccentColors::Rgb rgb = AccentColors::color(accent);
    return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue));
}
