/*
 * Shows up to three of a project's saved commands as row buttons, or, when the project has none,
 * an empty block with an Add Command button. The constructor creates all three rows once, hidden,
 * and connects each row's click to the runner given through setRunner. showProject refills and
 * shows the first rows, then swaps the list against the empty block. rows returns only the rows in
 * use. Each row stores its command, so a click gives the runner the command it last showed.
 */
#include "ui/overview/CommandDeck.h"

#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/Eliding.h"
#include "ui/widgets/SectionTitle.h"
#include "ui/widgets/ToneLabel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using DesignSystem::SystemColor;
using DesignSystem::TextStyle;

namespace {

QFont commandFont()
{
    // This is the system's fixed-width font at the caption's pixel size, so command lines stay
    // small and their characters line up.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(DesignSystem::font(TextStyle::caption).pixelSize());
    return font;
}

} // namespace

// The title and command line elide. Their ignored horizontal policy keeps a long command from
// stretching the fixed-width deck.
CommandRowButton::CommandRowButton(QWidget *parent)
    : PlainRowButton(parent), m_title(new Eliding<QLabel>), m_commandLine(new Eliding<ToneLabel>)
{
    m_title->setFont(DesignSystem::font(TextStyle::body, QFont::Medium));
    m_commandLine->setFont(commandFont());
    for (QLabel *label : {m_title, m_commandLine}) {
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    auto *play = new SymbolGlyph(QStringLiteral("play.fill"), 16);
    play->setSystemColor(SystemColor::green);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_commandLine);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);
    row->addWidget(play, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// Labels are set only when their text changes, so refilling with the same project leaves them
// alone. The tooltip carries the full command, which the label may cut short.
void CommandRowButton::setCommand(const CommandItem &command)
{
    m_command = command;
    if (m_title->text() != command.title)
        m_title->setText(command.title);
    if (m_commandLine->text() != command.command)
        m_commandLine->setText(command.command);
    setToolTip(command.command);
    setAccessibleName(command.title);
}

CommandDeck::CommandDeck(QWidget *parent)
    : Card(18, nullptr, parent),
      m_heading(new SectionTitle(QStringLiteral("Quick Launch"), QStringLiteral("Your project’s repeatable moves"))),
      m_list(new QWidget), m_empty(new QWidget), m_emptyText(new ToneLabel(QStringLiteral("No commands saved yet"))),
      m_add(new BorderedButton(QStringLiteral("Add Command")))
{
    setFixedWidth(deckWidth);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_heading);

    auto *rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // The rows are created here once and only refilled later. Each click reads the row's current
    // command and does nothing if no runner is set.
    for (int i = 0; i < shownCommands; ++i) {
        auto *row = new CommandRowButton;
        row->hide();
        rows->addWidget(row);
        m_rows.append(row);
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            if (m_run)
                m_run(row->command());
        });
    }
    column->addWidget(m_list);

    auto *symbol = new SymbolGlyph(QStringLiteral("terminal"), 26);
    symbol->setColor(DesignSystem::secondaryColor(palette()));
    m_emptyText->setFont(DesignSystem::font(TextStyle::body));
    m_emptyText->setAlignment(Qt::AlignCenter);
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(8);
    empty->addStretch(1);
    empty->addWidget(symbol, 0, Qt::AlignHCenter);
    empty->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    empty->addWidget(m_add, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    // The minimum height keeps the card from shrinking when the project has no commands.
    m_empty->setMinimumHeight(emptyMinimumHeight);
    column->addWidget(m_empty);
    setContent(content);

    connect(m_add, &QPushButton::clicked, this, &CommandDeck::addCommandRequested);
}

void CommandDeck::showProject(const Project &project)
{
    // The row count is capped at shownCommands. For example, five commands fill all three rows,
    // and zero commands show the empty block instead of the list. Rows past m_used are hidden but
    // keep their old command.
    m_used = int(std::min<size_t>(project.commands.size(), shownCommands));
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i < m_used)
            m_rows[i]->setCommand(project.commands[size_t(i)]);
        m_rows[i]->setVisible(i < m_used);
    }
    m_list->setVisible(m_used > 0);
    m_empty->setVisible(m_used == 0);
}

QList<CommandRowButton *> CommandDeck::rows() const
{
    // Only the first m_used rows, which are the visible ones, are returned.
    return m_rows.mid(0, m_used);
}
