#pragma once
// The overview's quick launch: the project's first saved commands, each a button that runs it.
#include "model/ProjectRecords.h"
#include "ui/overview/OverviewBlocks.h"
#include "ui/widgets/Card.h"

#include <functional>

class QLabel;
class QPushButton;
class SectionTitle;

// "play.fill", the command's title and, below it, the command line in a small fixed-width font.
class CommandRowButton final : public PlainRowButton {
    Q_OBJECT
public:
    explicit CommandRowButton(QWidget *parent = nullptr);

    void setCommand(const CommandItem &command);
    const CommandItem &command() const { return m_command; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *commandLabel() const { return m_commandLine; }

private:
    CommandItem m_command;
    QLabel *m_title;
    QLabel *m_commandLine;
};

class CommandDeck final : public Card {
    Q_OBJECT
public:
    static constexpr int deckWidth = 330;
    static constexpr int shownCommands = 3;
    static constexpr int emptyMinimumHeight = 130;

    explicit CommandDeck(QWidget *parent = nullptr);

    void showProject(const Project &project);
    void setRunner(std::function<void(const CommandItem &)> run) { m_run = std::move(run); }

    SectionTitle *heading() const { return m_heading; }
    QList<CommandRowButton *> rows() const;
    // The block shown when the project has no command, and its button.
    QWidget *emptyView() const { return m_empty; }
    QLabel *emptyLabel() const { return m_emptyText; }
    QPushButton *addButton() const { return m_add; }

signals:
    void addCommandRequested();

private:
    SectionTitle *m_heading;
    QWidget *m_list;
    QList<CommandRowButton *> m_rows;
    int m_used = 0;
    QWidget *m_empty;
    QLabel *m_emptyText;
    QPushButton *m_add;
    std::function<void(const CommandItem &)> m_run;
};
