#pragma once
// `corvane` and its commands: no command starts (or raises) the application; list, resume,
// pause, break, return and capture talk to the running copy over the session bus, starting it
// when none runs.
#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

struct CommandLine {
    enum class Command { start, list, resume, pause, takeBreak, comeBack, capture, doctor };

    Command command = Command::start;
    QString argument; // the project for resume, the note for break (words joined by spaces)
    bool help = false;
    bool version = false;
    QString error; // not empty: the arguments make no sense

    // arguments: as main() got them, the program first.
    static CommandLine parse(const QStringList &arguments);
    static QString helpText();
    static QString versionText();

    // Why the command's text is refused before anything is asked (too long a name or note); none
    // when it may go ahead.
    std::optional<QString> refusal() const;
    // Runs a command against the running copy; the exit status. Needs a QCoreApplication.
    int runClient(QTextStream &out, QTextStream &err) const;
};
