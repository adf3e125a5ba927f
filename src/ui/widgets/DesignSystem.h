#pragma once
// The shared look: accent tiles, translucent cards, the window background, section headings, the
// empty-state panel, and the text styles and colours they use. Sizes are device-independent pixels
// (Qt scales them on HiDPI screens); colours follow the widget's palette, light or dark.
#include <QColor>
#include <QLabel>
#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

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
// Soft top-to-bottom gradient of a single colour, as used for accent fills.
QLinearGradient gradient(const QColor &color, const QRectF &rect);
// A rounded rectangle whose corners ease into the edges instead of meeting them at an arc's end.
QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius);
// A filled button in the palette's highlight colour, for a screen's main action.
QPushButton *prominentButton(const QString &title, QWidget *parent = nullptr);

} // namespace DesignSystem

// A label drawn in the secondary or tertiary colour of whatever palette it currently has.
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

// A square tile with a white symbol on a gradient of `color`.
class SymbolTile : public QWidget {
    Q_OBJECT
public:
    SymbolTile(const QString &symbol, const QColor &color, int size, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    int tileSize() const { return m_size; }
    void setSymbol(const QString &symbol);
    void setColor(const QColor &color);
    void setTileSize(int size);

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_color;
    int m_size;
};

// A translucent rounded card around one content widget, inset by `padding`.
class Card : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 20;

    explicit Card(int padding, QWidget *content = nullptr, QWidget *parent = nullptr);

    int padding() const { return m_padding; }
    void setPadding(int padding);
    QWidget *content() const { return m_content; }
    // Replaces (and deletes) the previous content.
    void setContent(QWidget *content);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    int m_padding;
};

// The window colour with a faint indigo glow from the top-right corner; screens put their content on it.
class AppBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal glowStartRadius = 20;
    static constexpr qreal glowEndRadius = 760;

    explicit AppBackground(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A section heading: title, optional subtitle below it, and an optional text button on the right
// that appears only when it has both a title and an action.
class SectionTitle : public QWidget {
    Q_OBJECT
public:
    explicit SectionTitle(const QString &title, const std::optional<QString> &subtitle = std::nullopt,
                          const std::optional<QString> &actionTitle = std::nullopt, std::function<void()> action = {},
                          QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const std::optional<QString> &subtitle);
    void setAction(const std::optional<QString> &actionTitle, std::function<void()> action);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QPushButton *actionButton() const { return m_actionButton; }

private:
    void refreshAction();

    QLabel *m_title;
    ToneLabel *m_subtitle;
    QPushButton *m_actionButton;
    std::optional<QString> m_actionTitle;
    std::function<void()> m_action;
};

// The panel shown where a list has nothing yet: a symbol, a title, a short message and one button.
class EmptyShelfView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumPanelHeight = 300;
    static constexpr int messageMaximumWidth = 340;
    static constexpr int itemSpacing = 12;
    static constexpr int symbolSize = 34;

    EmptyShelfView(const QString &symbol, const QString &title, const QString &message, const QString &actionTitle,
                   std::function<void()> action, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setTitle(const QString &title);
    void setMessage(const QString &message);
    void setAction(const QString &actionTitle, std::function<void()> action);

    QWidget *symbolView() const { return m_symbol; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *actionButton() const { return m_button; }

private:
    QWidget *m_symbol;
    QLabel *m_title;
    ToneLabel *m_message;
    QPushButton *m_button;
    std::function<void()> m_action;
};
