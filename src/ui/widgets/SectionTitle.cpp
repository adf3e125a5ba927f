/*
 * Lays out a column holding the title and a wrapping subtitle beside a plain text button. The
 * constructor creates the button with no text and then routes the given subtitle and action
 * through the same setters used later, so the visibility rules live in one place.
 */
#include "ui/widgets/SectionTitle.h"

#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/TextButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

SectionTitle::SectionTitle(const QString &title, const std::optional<QString> &subtitle,
                           const std::optional<QString> &actionTitle, std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(title)), m_subtitle(new ToneLabel),
      m_actionButton(new TextButton(QString(), TextButton::Kind::plain, nullptr))
{
    m_title->setFont(DesignSystem::font(DesignSystem::TextStyle::title2, QFont::DemiBold));
    m_subtitle->setFont(DesignSystem::font(DesignSystem::TextStyle::callout));
    m_subtitle->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(texts, 1);
    row->addWidget(m_actionButton, 0, Qt::AlignVCenter);

    // This is connected once; the lambda reads m_action at click time, so setAction can swap the
    // callback freely.
    connect(m_actionButton, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    // These calls must come after the layout is built, because they show or hide widgets that are
    // already in it.
    setSubtitle(subtitle);
    setAction(actionTitle, std::move(action));
}

void SectionTitle::setTitle(const QString &title)
{
    m_title->setText(title);
}

void SectionTitle::setSubtitle(const std::optional<QString> &subtitle)
{
    m_subtitle->setText(subtitle.value_or(QString()));
    // Only nullopt hides the label; an empty string still shows it and takes up its height.
    m_subtitle->setVisible(subtitle.has_value());
}

void SectionTitle::setAction(const std::optional<QString> &actionTitle, std::function<void()> action)
{
    m_actionTitle = actionTitle;
    m_action = std::move(action);
    refreshAction();
}

void SectionTitle::refreshAction()
{
    // The button needs both a title and a non-empty callable. A title with an empty function keeps
    // the button hidden, though its text is still set.
    const bool shown = m_actionTitle.has_value() && bool(m_action);
    m_actionButton->setText(m_actionTitle.value_or(QString()));
    // New text can change the button's width, so the layout must ask for its size again.
    m_actionButton->updateGeometry();
    m_actionButton->setVisible(shown);
}
