#pragma once
// `corvane` and its commands: no command starts (or raises) the application; every command talks
// to the running copy over the session bus, starting it when none runs.
#include "store/ShelfItems.h"

#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

struct CommandLine {
    // A new command is one value here and one row in the table of verbs (CommandLine.cpp).
    enum class Command {
        start,
        help,
        list,
        resume,
        pause,
        takeBreak,
        comeBack,
        capture,
        newProject,
        add,
        remove,
        deleteProject,
        show,
        exportLibrary,
        open,
        doctor,
    };

    Command command = Command::start;
    // The project for resume, show and delete, the note for break, the name for new, the id for
    // remove and open, the file for export, the verb for help; words joined by spaces.
    QString argument;
    bool help = false;
    bool version = false;
    QString error; // not empty: the arguments make no sense (exit status 2)

    // add: which kind and its value (a path made absolute from the working directory).
    AddItemKind kind = AddItemKind::folder;
    QString value;
    QString title;
    QString project; // --project; empty means the selected project
    QString subtitle;
    QString workingDirectory;
    QString browser;
    bool background = false;
    bool noSuspend = false;
    bool manual = false;
    bool json = false;
    bool yes = false;
    bool print = false;

    // arguments: as main() got them, the program first. Relative paths are taken from
    // workingDirectory, the current directory when empty.
    static CommandLine parse(const QStringList &arguments, const QString &workingDirectory = QString());
    // The whole list of verbs.
    static QString helpText();
    // One verb's usage and flags; none for an unknown verb.
    static std::optional<QString> helpText(const QString &verb);
    static QString versionText();

    // Why the command's text is refused before anything is asked (too long a name or note); none
    // when it may go ahead.
    std::optional<QString> refusal() const;
    // Runs a command against the running copy; the exit status. Needs a QCoreApplication.
    int runClient(QTextStream &out, QTextStream &err) const;
};
