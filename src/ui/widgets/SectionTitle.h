#pragma once
// A section heading: title, optional subtitle below it, and an optional text button on the right
// that appears only when it has both a title and an action.
#include "ui/widgets/ToneLabel.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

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
