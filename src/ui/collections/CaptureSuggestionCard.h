#pragma once
// An invitation to capture what is already open: an indigo tile, a title, a message and a button.
#include "ui/widgets/Card.h"

#include <functional>

class QLabel;
class QPushButton;

class CaptureSuggestionCard : public Card {
    Q_OBJECT
public:
    CaptureSuggestionCard(const QString &symbol, const QString &title, const QString &message,
                          const QString &buttonTitle, std::function<void()> action, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *button() const { return m_button; }

private:
    QString m_symbol;
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_button;
    std::function<void()> m_action;
};
