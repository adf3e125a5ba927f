#pragma once
// `corvane` and its commands: no command starts (or raises) the application; list, resume,
// pause, break, return and capture talk to the running copy over the session bus, starting it
// when none runs.
#include <QString>
#include <QStringList>

class QTextStream;

struct CommandLine {
    enum class Command { start, list, resume, pause, takeBreak, comeBack, capture };

    Command command = Command::start;
    QString argument; // the project for resume, the note for break (words joined by spaces)
    bool help = false;
    bool version = false;
    QString error; // not empty: the arguments make no sense

    // arguments: as main() got them, the program first.
    static CommandLine parse(const QStringList &arguments);
    static QString helpText();
    static QString versionText();

    // Runs a command against the running copy; the exit status. Needs a QCoreApplication.
    int runClient(QTextStream &out, QTextStream &err) const;
};
