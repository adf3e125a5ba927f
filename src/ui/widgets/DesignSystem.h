#pragma once
// The shared look: text styles, the colours supporting text and tints use, the rounded shapes, and
// the few stock buttons every screen draws with. Sizes are device-independent pixels (Qt scales them
// on HiDPI screens); colours follow the widget's palette, light or dark.
#include "model/ProjectRecords.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QString>
#include <optional>

class QPainter;
class QPalette;
class QPushButton;
class QToolButton;
class QWidget;

namespace DesignSystem {

enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption };

// The application font resized to a text style; headline is bold, the others regular unless a
// weight is given.
QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);

bool isDark(const QPalette &palette);
// Label colours for supporting text, derived from the window colour so they read on either theme.
QColor secondaryColor(const QPalette &palette);
QColor tertiaryColor(const QPalette &palette);
QColor indigo(const QPalette &palette);
// The named colours item kinds and states are drawn in, tuned for the palette's theme.
enum class SystemColor { blue, cyan, green, orange, yellow, red };
QColor systemColor(SystemColor color, const QPalette &palette);
// A project's accent as a colour.
QColor accentColor(AccentColor accent);
QColor withAlpha(QColor color, qreal alpha);
// Soft top-to-bottom gradient of a single colour, as used for accent fills.
QLinearGradient gradient(const QColor &color, const QRectF &rect);
// A rounded rectangle whose corners ease into the edges instead of meeting them at an arc's end.
QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius);
// The highlight ring just inside `bounds`, drawn only when focus arrived from the keyboard so a
// click leaves no mark.
void paintFocusRing(QPainter &painter, const QWidget *widget, const QRectF &bounds, qreal radius, qreal alpha = 0.6);
// A filled button in the palette's highlight colour, for a screen's main action.
QPushButton *prominentButton(const QString &title, QWidget *parent = nullptr);
// A small icon button drawn without the style's chrome; `help` is its tooltip and accessible name.
QToolButton *iconButton(const QString &symbol, const QString &help, const QPalette &palette, int size = 18);

} // namespace DesignSystem
