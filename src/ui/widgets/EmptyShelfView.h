/*
 * Declares the empty-state panel together with the layout constants the implementation uses: panel
 * height, message wrap width, gaps, and the glyph size that also sets the badge's diameter.
 * Setters change the content after construction, and accessors expose the child widgets for
 * styling.
 */
#pragma once
// The panel shown where a list has nothing yet: a symbol, a title, a short message and one button.
#include "ui/widgets/ToneLabel.h"

#include <QWidget>

#include <functional>

class QPushButton;

class EmptyShelfView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumPanelHeight = 300;
    static constexpr int messageMaximumWidth = 340;
    static constexpr int itemSpacing = 12;
    // This is the glyph's pixel size; the badge's diameter is twice this plus 8.
    static constexpr int symbolSize = 34;

    EmptyShelfView(const QString &symbol, const QString &title, const QString &message, const QString &actionTitle,
                   std::function<void()> action, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setTitle(const QString &title);
    void setMessage(const QString &message);
    void setAction(const QString &actionTitle, std::function<void()> action);

    // Only a plain QWidget is returned, because the concrete badge class is private to the
    // implementation.
    QWidget *symbolView() const { return m_symbol; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *actionButton() const { return m_button; }

private:
    QWidget *m_symbol;
    QLabel *m_title;
    ToneLabel *m_message;
    QPushButton *m_button;
    // This may be empty, and clicking then does nothing.
    std::function<void()> m_action;
};
