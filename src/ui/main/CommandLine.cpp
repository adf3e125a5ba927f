/*
 * Turns the program's arguments into a CommandLine and, when a command is given, carries it out as
 * a D-Bus client of the running application. parse reads leading options, then a verb from the
 * verbs table, then flags from the flags table and plain words. It checks these against the verb's
 * Words rule and against per-command rules, and resolves paths against the caller's directory.
 * helpText builds the general help and each verb's help from the same table. runClient answers
 * help locally and checks refusal. It starts the application detached when its bus name is
 * missing, retries calls until its object answers, and prints each reply as text or JSON.
 */
#include "ui/main/CommandLine.h"

#include "BundleInfo.h"
#include "base/Graphemes.h"
#include "session/QuickPanel.h"
#include "ui/main/CorvaneService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QThread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace {

// An unknown word is echoed back, but never more of it than fits on a line.
constexpr qsizetype echoedLength = 60;

// Starts the application away from this command: its own session, and nothing of the caller's
// terminal or pipes, so that `$(corvane list)` ends when this command does and the
// application's log never lands in its output. The child's id, or -1.
pid_t startDetached()
{
    // The child runs this same executable with only argv[0], which is the no-command form that the
    // help text says starts the application.
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    // Each init failure returns -1, after destroying whatever was already initialised.
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    // Every later setup step runs only while ready is still true. If ready is false, posix_spawn
    // is skipped and child stays -1.
    bool ready = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0;
    ready = ready && ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0;
    for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO})
        ready = ready && ::posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", O_WRONLY, 0) == 0;
    // Nor any other descriptor the caller left open.
    ready = ready && ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
    pid_t child = -1;
    char *const arguments[] = {const_cast<char *>(program.constData()), nullptr};
    // environ hands the caller's environment to the child unchanged.
    if (ready && ::posix_spawn(&child, program.constData(), &actions, &attributes, arguments, environ) != 0)
        child = -1;
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    // The child is not waited for here; runClient later polls it with a non-blocking waitpid.
    return child;
}

// The errors a copy answers with between taking the bus name and putting its object there.
bool notReadyYet(const QString &error)
{
    // Any other error name counts as a real answer and stops the retry loop in runClient's call.
    return error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
}

QString echoed(const QString &word)
{
    // A word of 60 or fewer characters comes back unchanged. A longer word is shortened by
    // cutAtGrapheme to the 60 limit and gets an ellipsis.
    if (word.size() <= echoedLength)
        return word;
    return cutAtGrapheme(word, echoedLength) + QStringLiteral("…");
}

// How long a command waits for a copy it started to come up, and for an answer.
constexpr int startLimitMs = 20000;
// A single call waits up to 130 s for its reply, while the 20 s start limit also bounds the
// retries made while the object is missing.
constexpr int answerLimitMs = 130000;

} // namespace

namespace {

// Each flag is its own bit, so a verb's allowed flags and the flags actually given are bit sets
// tested with &.
enum Flag : unsigned {
    noFlag = 0,
    titleFlag = 1u << 0,
    projectFlag = 1u << 1,
    subtitleFlag = 1u << 2,
    workdirFlag = 1u << 3,
    browserFlag = 1u << 4,
    backgroundFlag = 1u << 5,
    terminalFlag = 1u << 6,
    noSuspendFlag = 1u << 7,
    manualFlag = 1u << 8,
    jsonFlag = 1u << 9,
    yesFlag = 1u << 10,
    printFlag = 1u << 11,
};

// A flag with takesValue reads its value either after '=' or from the next argument; any other
// flag is a switch.
struct FlagInfo {
    Flag flag;
    const char *name;
    bool takesValue;
};

// Flag names are looked up by exact match. The order of this table is also the order in which the
// add rules test the given flags.
constexpr FlagInfo flags[] = {
    {titleFlag, "--title", true},        {projectFlag, "--project", true},
    {subtitleFlag, "--subtitle", true},  {workdirFlag, "--workdir", true},
    {browserFlag, "--browser", true},    {backgroundFlag, "--background", false},
    {terminalFlag, "--terminal", false}, {noSuspendFlag, "--no-suspend", false},
    {manualFlag, "--manual", false},     {jsonFlag, "--json", false},
    {yesFlag, "--yes", false},           {printFlag, "--print", false},
};

// How a verb takes its words.
enum class Words {
    none,     // nothing
    optional, // at most one word (or words joined, with joined)
    one,      // exactly one
    // Kind and value: parse leaves these words untouched in its word switch, and the add rules
    // read them afterwards.
    kindAndValue,
    all, // every word, options included, joined by spaces (a project name, a note)
};

// One row of the verbs table, which drives parsing, the list in the general help and each verb's
// own help.
struct Verb {
    CommandLine::Command command;
    const char *name;
    Words words;
    bool joined; // several words make one text, joined by spaces
    // The flags this verb accepts. A known flag outside this set is refused with a message that
    // names the verb.
    unsigned flags;
    const char *usage;   // after "corvane "
    const char *summary; // the line in the list of verbs
    const char *details; // the verb's own help, after its usage line
};

using C = CommandLine::Command;

// The verbs in the order `corvane --help` lists them.
const Verb verbs[] = {
    {C::list, "list", Words::none, false, jsonFlag, "list [--json]",
     "list the projects: id, name, and whether active or on a break",
     "Lists the projects, one a line: id, name, and (active) or (on a break).\n"
     "  --json          one array of {id, name, active, onBreak}\n"},
    {C::show, "show", Words::optional, true, jsonFlag, "show [PROJECT] [--json]",
     "show a project's shelf (the selected one without PROJECT)",
     "Shows a project's shelf: its name, subtitle, focus note and items with their ids.\n"
     "PROJECT is an id, a name (any case) or a part of only one name; without it, the\n"
     "selected project.\n"
     "  --json          one JSON object {id, name, subtitle, active, onBreak, focusNote, items}\n"},
    {C::newProject, "new", Words::all, true, subtitleFlag, "new NAME [--subtitle TEXT]",
     "make a project and print its id",
     "Makes a project named NAME, selects it and prints its id.\n"
     "  --subtitle TEXT the line under its name\n"},
    {C::add, "add", Words::kindAndValue, false,
     titleFlag | projectFlag | workdirFlag | browserFlag | backgroundFlag | terminalFlag | noSuspendFlag | manualFlag,
     "add folder PATH | link URL | command COMMAND | document PATH [--title TEXT] [--project PROJECT]",
     "add an item to a shelf and print its id",
     "Adds an item to the selected project's shelf, or to PROJECT's, and prints its id.\n"
     "A path may start with ~ or be a file:// URL; a URL without a scheme gets https://.\n"
     "A path that starts with - goes after --: corvane add folder -- -notes\n"
     "  --title TEXT    the item's name (a path's last part, a link's URL or the command\n"
     "                  itself without it)\n"
     "  --project PROJECT  the project to add to (an id, a name or a part of one)\n"
     "Commands:\n"
     "  --workdir DIR   the folder the command runs in\n"
     "  --terminal      run it in a terminal window (the default)\n"
     "  --background    run it as a background job, with a log\n"
     "  --no-suspend    a background job that keeps running through True Pause\n"
     "  --manual        do not run it when the project resumes\n"
     "Links:\n"
     "  --browser NAME  the browser that opens it\n"
     "  --manual        do not open it when the project resumes\n"},
    {C::remove, "remove", Words::one, false, noFlag, "remove ITEM-ID", "remove an item from its shelf, in any project",
     "Removes the item with that id (as `corvane show` prints it) from its project; a\n"
     "background job it runs is stopped.\n"},
    {C::deleteProject, "delete", Words::all, true, yesFlag, "delete PROJECT --yes", "delete a project and its shelf",
     "Deletes the project and everything on its shelf. It cannot be undone, so it needs --yes.\n"
     "  --yes           delete it\n"},
    {C::open, "open", Words::one, false, noFlag, "open ITEM-ID", "open one item, as a click on its card does",
     "Opens the item with that id as a click on its card does, making its project the active one.\n"},
    {C::resume, "resume", Words::all, true, noFlag, "resume PROJECT", "resume a project, named by its id or its name",
     "Resumes a project: PROJECT is an id, a name (any case) or a part of only one name.\n"},
    {C::pause, "pause", Words::none, false, noFlag, "pause", "pause the active project",
     "Pauses the active project with True Pause.\n"},
    {C::takeBreak, "break", Words::all, true, noFlag, "break [NOTE]",
     "pause the active project and leave a note to come back to",
     "Pauses the active project and leaves NOTE to come back to.\n"},
    {C::comeBack, "return", Words::none, false, noFlag, "return", "come back from the break",
     "Resumes the project on a break.\n"},
    {C::capture, "capture", Words::none, false, printFlag, "capture [--print]", "make a shelf from what is open",
     "Shows what is open (folders, browser tabs) to make a new shelf from.\n"
     "  --print         print it instead, one JSON object a line {kind, title, value, ticked},\n"
     "                  and make nothing\n"},
    {C::exportLibrary, "export", Words::one, false, noFlag, "export FILE", "save a copy of the whole library to FILE",
     "Saves a copy of the whole library to FILE, as Save a Copy… in the window does.\n"},
    {C::doctor, "doctor", Words::none, false, noFlag, "doctor", "print what Corvane can do on this desktop",
     "Prints what Corvane found on this desktop, one fact a line: the session, window control,\n"
     "the break key, the programs it uses and the library.\n"},
    {C::help, "help", Words::optional, false, noFlag, "help [VERB]", "show this help, or a verb's",
     "Shows the list of verbs, or one verb's usage and flags.\n"},
};

// A linear search with exact comparison, so case matters: "List" is an unknown command.
const Verb *verbNamed(const QString &name)
{
    for (const Verb &verb : verbs) {
        if (name == QLatin1String(verb.name))
            return &verb;
    }
    return nullptr;
}

// The caller passes only the part before '=', so "--title=x" finds --title.
const FlagInfo *flagNamed(QStringView name)
{
    for (const FlagInfo &info : flags) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

// Matches an item kind by its raw value, with exact case; an unknown word gives nullopt.
std::optional<AddItemKind> kindNamed(const QString &name)
{
    for (const AddItemKind kind : AddItemKinds::allCases()) {
        if (name == AddItemKinds::rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

// A relative path is resolved here because the running copy is another process with its own
// working directory. For example, "docs/../a.txt" given from /home/u becomes /home/u/a.txt.
QString absolutePath(const QString &path, const QString &workingDirectory)
{
    // "~" and file:// URLs are the app's to read; an absolute path is already one.
    if (path.isEmpty() || path.startsWith(u'/') || path == QLatin1String("~") || path.startsWith(QLatin1String("~/")) ||
        path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return path;
    // An empty workingDirectory falls back to this process's current directory.
    const QString base = workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory;
    return QDir::cleanPath(QDir(base).absoluteFilePath(path));
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments, const QString &workingDirectory)
{
    CommandLine line;
    // Index 0 is the program's own path, so reading starts at 1.
    qsizetype index = 1;
    // Options before the verb.
    for (; index < arguments.size(); ++index) {
        const QString &word = arguments[index];
        // The first word without a leading dash is the verb; any dashed word after it belongs to
        // the verb.
        if (!word.startsWith(u'-'))
            break;
        if (word == QLatin1String("-h") || word == QLatin1String("--help")) {
            line.help = true;
        } else if (word == QLatin1String("-v") || word == QLatin1String("--version")) {
            line.version = true;
        } else if (word == QLatin1String("--")) {
            // After "--", the next word is taken as the verb even if it starts with a dash; it
            // then fails the verb lookup like any other unknown word.
            ++index;
            break;
        } else {
            line.error = QStringLiteral("Unknown option “%1”. See “corvane --help”.").arg(echoed(word));
            return line;
        }
    }
    // With no verb, help and version stay set as flags for the caller to act on, and command keeps
    // its default.
    if (index >= arguments.size())
        return line;

    const QString name = arguments[index++];
    const Verb *verb = verbNamed(name);
    if (!verb) {
        line.error = QStringLiteral("Unknown command “%1”. See “corvane --help”.").arg(echoed(name));
        return line;
    }
    line.command = verb->command;
    // Sets the error and points the user to the verb's own help; every caller returns or breaks
    // right after it.
    const auto usageError = [&](const QString &what) {
        line.error = what + QStringLiteral(" See “corvane help %1”.").arg(QLatin1String(verb->name));
    };

    QStringList words;
    unsigned given = noFlag;
    // Verbs that take every word and no flags (resume and break) treat all later words as text, so
    // "corvane break --later" leaves the note "--later".
    bool optionsEnded = verb->words == Words::all && verb->flags == noFlag;
    for (; index < arguments.size(); ++index) {
        const QString &word = arguments[index];
        // "-" alone is a name like any other.
        if (optionsEnded || !word.startsWith(u'-') || word == QLatin1String("-")) {
            words.append(word);
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Help asked for after a verb turns the whole line into help for that verb, and anything
        // after it is ignored.
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            line.command = Command::help;
            line.argument = QLatin1String(verb->name);
            return line;
        }
        const qsizetype equals = word.indexOf(u'=');
        // "--project=Work" splits into the name "--project" and, below, the value "Work"; without
        // '=' the whole word is the flag name.
        const QStringView flagName = equals < 0 ? QStringView(word) : QStringView(word).left(equals);
        const FlagInfo *info = flagNamed(flagName);
        // An unknown word under add gets a hint about "--", because a value such as "-notes" looks
        // like a flag there. Every other case names the verb that does not take the flag.
        if (!info || !(verb->flags & info->flag)) {
            if (line.command == Command::add && !info)
                usageError(QStringLiteral("“%1” is not an option; put “--” before a value that starts with “-”.")
                               .arg(echoed(word)));
            else
                usageError(QStringLiteral("“%1” takes no option “%2”.").arg(QLatin1String(verb->name), echoed(word)));
            return line;
        }
        QString flagValue;
        if (info->takesValue) {
            if (equals >= 0) {
                flagValue = word.mid(equals + 1);
            } else if (index + 1 < arguments.size()) {
                // The next argument becomes the value even if it starts with a dash: "--title -x"
                // gives the title "-x".
                flagValue = arguments[++index];
            } else {
                usageError(QStringLiteral("“%1” needs a value.").arg(QLatin1String(info->name)));
                return line;
            }
        } else if (equals >= 0) {
            usageError(QStringLiteral("“%1” takes no value.").arg(flagName.toString()));
            return line;
        }
        // given records every flag seen. --terminal has no field of its own and is only used
        // through given, in the add checks.
        given |= info->flag;
        switch (info->flag) {
        case titleFlag:
            line.title = flagValue;
            break;
        case projectFlag:
            line.project = flagValue;
            break;
        case subtitleFlag:
            line.subtitle = flagValue;
            break;
        case workdirFlag:
            line.workingDirectory = flagValue;
            break;
        case browserFlag:
            line.browser = flagValue;
            break;
        case backgroundFlag:
            line.background = true;
            break;
        case noSuspendFlag:
            line.noSuspend = true;
            break;
        case manualFlag:
            line.manual = true;
            break;
        case jsonFlag:
            line.json = true;
            break;
        case yesFlag:
            line.yes = true;
            break;
        case printFlag:
            line.print = true;
            break;
        default:
            break;
        }
    }

    switch (verb->words) {
    case Words::none:
        if (!words.isEmpty()) {
            usageError(QStringLiteral("“%1” takes no arguments.").arg(echoed(name)));
            return line;
        }
        break;
    case Words::optional:
        // show is marked joined, so "show My Project" becomes one name. help is not joined, so
        // "help a b" is refused.
        if (words.size() > 1 && !verb->joined) {
            usageError(QStringLiteral("“%1” takes one argument at most.").arg(echoed(name)));
            return line;
        }
        line.argument = words.join(u' ');
        break;
    case Words::one:
        if (words.size() != 1) {
            // The text after the first space of the usage names what is missing, so "remove" on
            // its own gives "“remove” needs ITEM-ID."
            usageError(words.isEmpty() ? QStringLiteral("“%1” needs %2.")
                                             .arg(echoed(name), QString::fromLatin1(verb->usage).section(u' ', 1))
                                       : QStringLiteral("“%1” takes one argument.").arg(echoed(name)));
            return line;
        }
        line.argument = words.front();
        break;
    case Words::all:
        line.argument = words.join(u' ');
        break;
    case Words::kindAndValue:
        break;
    }

    // These per-command rules run after the word rules. An error set here still returns the line
    // through the final return.
    switch (line.command) {
    case Command::resume:
        if (line.argument.trimmed().isEmpty())
            usageError(QStringLiteral("“resume” needs a project’s name or id."));
        break;
    case Command::newProject:
        if (line.argument.trimmed().isEmpty())
            usageError(QStringLiteral("“new” needs the project’s name."));
        break;
    // A name is required, and --yes must also be given; without --yes the message repeats the
    // name.
    case Command::deleteProject:
        if (line.argument.trimmed().isEmpty())
            usageError(QStringLiteral("“delete” needs a project’s name or id."));
        else if (!line.yes)
            usageError(QStringLiteral("Deleting a project cannot be undone. Add --yes to delete “%1”.")
                           .arg(echoed(line.argument)));
        break;
    case Command::help:
        // Only a verb that is named but unknown is an error here; help with no word shows the
        // general help.
        if (!line.argument.isEmpty() && !verbNamed(line.argument))
            usageError(QStringLiteral("There is no verb “%1”.").arg(echoed(line.argument)));
        break;
    case Command::add: {
        if (words.isEmpty()) {
            usageError(QStringLiteral("“add” needs a kind (folder, link, command or document) and a value."));
            break;
        }
        const std::optional<AddItemKind> kind = kindNamed(words.front());
        if (!kind) {
            usageError(QStringLiteral("“%1” is not a kind of item; use folder, link, command or document.")
                           .arg(echoed(words.front())));
            break;
        }
        line.kind = *kind;
        // Once the kind is removed, the remaining words are the value.
        words.removeFirst();
        if (words.isEmpty()) {
            usageError(QStringLiteral("“add %1” needs a %2.")
                           .arg(AddItemKinds::rawValue(*kind), AddItemKinds::valueLabel(*kind).toLower()));
            break;
        }
        // A command is a line of words; a path or URL is one word, so a missing quote shows.
        if (*kind != AddItemKind::command && words.size() > 1) {
            usageError(QStringLiteral("“add %1” takes one %2; quote it if it holds spaces.")
                           .arg(AddItemKinds::rawValue(*kind), AddItemKinds::valueLabel(*kind).toLower()));
            break;
        }
        // A command's words are joined with single spaces, so "add command make test" stores "make
        // test".
        line.value = words.join(u' ');
        // Only these kind-specific flags are checked against the kind; --title and --project are
        // accepted for every kind.
        const unsigned commandOnly = workdirFlag | backgroundFlag | terminalFlag | noSuspendFlag;
        const unsigned allowed = *kind == AddItemKind::command ? commandOnly | manualFlag
                                 : *kind == AddItemKind::link  ? browserFlag | manualFlag
                                                               : unsigned(noFlag);
        for (const FlagInfo &info : flags) {
            // "add folder ~/x --manual" fails here, because manual is in the checked set but a
            // folder allows nothing from that set.
            if ((given & info.flag) && (commandOnly | browserFlag | manualFlag) & info.flag && !(allowed & info.flag)) {
                usageError(QStringLiteral("“%1” is not for a %2.")
                               .arg(QLatin1String(info.name), AddItemKinds::rawValue(*kind)));
                return line;
            }
        }
        // Both flags are allowed for a command, but not together.
        if ((given & backgroundFlag) && (given & terminalFlag)) {
            usageError(QStringLiteral("A command runs either in a terminal or in the background, not both."));
            break;
        }
        // --no-suspend needs --background to be given explicitly; leaving out --terminal is not
        // enough.
        if ((given & noSuspendFlag) && !(given & backgroundFlag)) {
            usageError(QStringLiteral("“--no-suspend” is for a command that runs in the background."));
            break;
        }
        // Only folder and document values are paths; a link or command keeps its text as typed.
        if (*kind == AddItemKind::folder || *kind == AddItemKind::document)
            line.value = absolutePath(line.value, workingDirectory);
        if (given & workdirFlag)
            line.workingDirectory = absolutePath(line.workingDirectory, workingDirectory);
        break;
    }
    case Command::exportLibrary:
        // export's FILE was required by Words::one, so it is never empty here, and it is made
        // absolute in the same way as add's paths.
        line.argument = absolutePath(line.argument, workingDirectory);
        break;
    default:
        break;
    }
    return line;
}

QString CommandLine::helpText()
{
    QString text = QStringLiteral("Usage: corvane [COMMAND]\n"
                                  "\n"
                                  "Without a command, starts Corvane or brings its window to the front.\n"
                                  "\n"
                                  "Commands (they talk to the running Corvane, starting it when needed):\n");
    // Each usage is padded to 15 characters; a longer usage pushes its summary to the right rather
    // than being cut.
    const auto row = [&](const QString &usage, const char *summary) {
        text += QStringLiteral("  ") + usage.leftJustified(15) + QLatin1Char(' ') + QLatin1String(summary) + u'\n';
    };
    for (const Verb &verb : verbs) {
        // The short form: the verb and its words, the flags are in its own help.
        QString usage = QLatin1String(verb.usage);
        // "list [--json]" becomes "list" and "delete PROJECT --yes" becomes "delete PROJECT",
        // while add's long usage is replaced outright.
        if (verb.command == Command::add)
            usage = QStringLiteral("add KIND VALUE");
        else if (const qsizetype flag = usage.indexOf(QLatin1String(" [--")); flag > 0)
            usage.truncate(flag);
        else if (const qsizetype option = usage.indexOf(QLatin1String(" --")); option > 0)
            usage.truncate(option);
        row(usage, verb.summary);
    }
    text += QStringLiteral("\n"
                           "See “corvane help VERB” for a verb’s flags.\n"
                           "\n"
                           "Options:\n"
                           "  -h, --help      show this help\n"
                           "  -v, --version   show the version\n"
                           "\n"
                           "Exit status: 0 done, 1 it did not work (the reason on stderr), 2 a usage error.\n");
    return text;
}

std::optional<QString> CommandLine::helpText(const QString &verb)
{
    // An empty verb gives the general help. An unknown verb gives nullopt and leaves the choice of
    // fallback to the caller.
    if (verb.isEmpty())
        return helpText();
    if (const Verb *found = verbNamed(verb))
        return QStringLiteral("Usage: corvane %1\n\n%2")
            .arg(QLatin1String(found->usage), QLatin1String(found->details));
    return std::nullopt;
}

QString CommandLine::versionText()
{
    return QStringLiteral("%1 %2 (build %3)")
        .arg(BundleInfo::productName(), BundleInfo::shortVersion(), BundleInfo::buildVersion());
}

std::optional<QString> CommandLine::refusal() const
{
    // Only commands that carry a project name, a note or an item are checked here; every other
    // command gets nullopt.
    switch (command) {
    case Command::resume:
    case Command::deleteProject:
    case Command::show:
        // The name is trimmed before it is checked, the same way parse tests it for emptiness.
        return CorvaneService::nameRefusal(argument.trimmed());
    case Command::takeBreak:
        return QuickPanel::noteRefusal(argument);
    case Command::add: {
        // For add, an unacceptable --project name is reported before the item itself is checked.
        if (const std::optional<QString> refused = CorvaneService::nameRefusal(project))
            return refused;
        return ItemDraft{.kind = kind, .title = title, .value = value, .workingDirectory = workingDirectory}.refusal();
    }
    default:
        return std::nullopt;
    }
}

namespace {

// The human form of a shelf, from its JSON.
void printShelf(QTextStream &out, const QJsonObject &shelf)
{
    // Each field is read by key from the JSON, and a missing boolean reads as false, which prints
    // no marker.
    out << shelf.value(QLatin1String("name")).toString();
    if (shelf.value(QLatin1String("active")).toBool())
        out << "\t(active)";
    if (shelf.value(QLatin1String("onBreak")).toBool())
        out << "\t(on a break)";
    out << '\n';
    for (const char *line : {"subtitle", "focusNote"}) {
        const QString text = shelf.value(QLatin1String(line)).toString();
        if (!text.isEmpty())
            out << text << '\n';
    }
    out << "id " << shelf.value(QLatin1String("id")).toString() << '\n';
    const QJsonArray items = shelf.value(QLatin1String("items")).toArray();
    // Groups print in this fixed order, each with a heading only when it has items; an item whose
    // kind matches no group is not printed.
    const std::pair<const char *, const char *> groups[] = {{"folder", "Folders"},
                                                            {"link", "Browser Tabs"},
                                                            {"command", "Commands"},
                                                            {"document", "Documents"},
                                                            {"clip", "Clipboard"}};
    for (const auto &[kind, heading] : groups) {
        bool first = true;
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            if (item.value(QLatin1String("kind")).toString() != QLatin1String(kind))
                continue;
            // std::exchange returns true only for the first matching item, so each heading prints
            // once.
            if (std::exchange(first, false))
                out << '\n' << heading << '\n';
            // One line per item, whatever its text holds.
            const auto oneLine = [](QString text) { return text.replace(u'\n', u' ').replace(u'\t', u' '); };
            out << item.value(QLatin1String("id")).toString() << '\t'
                << oneLine(item.value(QLatin1String("title")).toString()) << '\t'
                << oneLine(item.value(QLatin1String("value")).toString());
            const QString job = item.value(QLatin1String("job")).toString();
            // An item whose job is "none" gets no job column.
            if (job != QLatin1String("none"))
                out << "\t(" << job << ')';
            out << '\n';
        }
    }
}

} // namespace

int CommandLine::runClient(QTextStream &out, QTextStream &err) const
{
    // Help is answered without the bus or a running copy. parse has already refused an unknown
    // verb, and value_or falls back to the general help.
    if (command == Command::help) {
        out << helpText(argument).value_or(helpText());
        return 0;
    }
    // Refused here as the running copy would refuse it, without starting one for nothing.
    if (const std::optional<QString> refused = refusal()) {
        err << *refused << '\n';
        return 1;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        err << "Corvane takes commands over the D-Bus session bus, and there is none here.\n";
        return 1;
    }
    const QString service = CorvaneService::serviceName();
    // The deadline starts before any launch, and it also bounds the not-ready retries inside call
    // below.
    QDeadlineTimer startDeadline(startLimitMs);
    // The application is started only when no process holds the service name; otherwise the
    // command goes straight to the call.
    if (!bus.interface()->isServiceRegistered(service)) {
        const pid_t started = startDetached();
        if (started < 0) {
            err << "Corvane could not be started.\n";
            return 1;
        }
        // Polls every 100 ms until the name appears, the child ends with a failure, or 20 s pass.
        while (!bus.interface()->isServiceRegistered(service)) {
            int status = 0;
            // A copy that lost the start to another ends at once with status 0; the winner answers.
            if (::waitpid(started, &status, WNOHANG) == started && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
                err << "Corvane did not start; run “corvane” to see why.\n";
                return 1;
            }
            if (startDeadline.hasExpired()) {
                err << "Corvane did not start in time.\n";
                return 1;
            }
            QThread::msleep(100);
        }
    }
    // The copy holding the name may still be reading its library: its object comes after the name.
    const auto call = [&](const QString &method, const QVariantList &arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, CorvaneService::objectPath(), QString::fromLatin1(CorvaneService::interfaceName), method);
        message.setArguments(arguments);
        // Only the three not-ready errors are retried, each after 100 ms and only until the start
        // deadline passes; after that the last reply is returned as it is.
        for (;;) {
            const QDBusMessage reply = bus.call(message, QDBus::Block, answerLimitMs);
            if (reply.type() != QDBusMessage::ErrorMessage || startDeadline.hasExpired() ||
                !notReadyYet(reply.errorName()))
                return reply;
            QThread::msleep(100);
        }
    };

    // A failed call prints the error; true when there was none.
    const auto answered = [&](const QDBusMessage &reply) {
        // A non-error reply counts as answered even when its own ok field is false; that field is
        // checked separately below.
        if (reply.type() != QDBusMessage::ErrorMessage)
            return true;
        err << reply.errorMessage() << '\n';
        return false;
    };

    if (command == Command::list) {
        // The ProjectSummary types must be registered with Qt D-Bus before the reply can be
        // demarshalled into a list.
        qDBusRegisterMetaType<ProjectSummary>();
        qDBusRegisterMetaType<QList<ProjectSummary>>();
        const QDBusReply<QList<ProjectSummary>> reply = call(QStringLiteral("ListProjects"));
        if (!reply.isValid()) {
            err << reply.error().message() << '\n';
            return 1;
        }
        if (json) {
            QJsonArray projects;
            // "onBreak" in the JSON comes from the summary's interrupted field, matching the "(on
            // a break)" marker of the text form.
            for (const ProjectSummary &project : reply.value())
                projects.append(QJsonObject{{QStringLiteral("id"), project.id},
                                            {QStringLiteral("name"), project.name},
                                            {QStringLiteral("active"), project.active},
                                            {QStringLiteral("onBreak"), project.interrupted}});
            out << QString::fromUtf8(QJsonDocument(projects).toJson(QJsonDocument::Compact)) << '\n';
            return 0;
        }
        for (const ProjectSummary &project : reply.value()) {
            out << project.id << '\t' << project.name;
            if (project.active)
                out << "\t(active)";
            if (project.interrupted)
                out << "\t(on a break)";
            out << '\n';
        }
        return 0;
    }
    if (command == Command::doctor) {
        const QDBusReply<QStringList> reply = call(QStringLiteral("Doctor"));
        if (!reply.isValid()) {
            err << reply.error().message() << '\n';
            return 1;
        }
        for (const QString &line : reply.value())
            out << line << '\n';
        return 0;
    }
    // Without --print, capture only asks the running copy to show its review. With --print it
    // falls through to CapturePreview below.
    if (command == Command::capture && !print) {
        const QDBusMessage reply = call(QStringLiteral("ShowCaptureReview"));
        return answered(reply) ? 0 : 1;
    }

    QDBusMessage reply;
    switch (command) {
    case Command::resume:
        reply = call(QStringLiteral("Resume"), {argument});
        break;
    case Command::pause:
        reply = call(QStringLiteral("Pause"));
        break;
    case Command::takeBreak:
        reply = call(QStringLiteral("Break"), {argument});
        break;
    case Command::comeBack:
        reply = call(QStringLiteral("Return"));
        break;
    case Command::newProject:
        reply = call(QStringLiteral("NewProject"), {argument, subtitle});
        break;
    case Command::add:
        switch (kind) {
        case AddItemKind::folder:
            reply = call(QStringLiteral("AddFolder"), {project, value, title});
            break;
        case AddItemKind::document:
            reply = call(QStringLiteral("AddDocument"), {project, value, title});
            break;
        case AddItemKind::link:
            reply = call(QStringLiteral("AddLink"), {project, value, title, browser, manual});
            break;
        case AddItemKind::command:
            reply = call(QStringLiteral("AddCommand"),
                         {project, value, title, workingDirectory, background, noSuspend, manual});
            break;
        }
        break;
    case Command::remove:
        reply = call(QStringLiteral("RemoveItem"), {argument});
        break;
    case Command::deleteProject:
        reply = call(QStringLiteral("DeleteProject"), {argument});
        break;
    case Command::show:
        reply = call(QStringLiteral("ShowProject"), {argument});
        break;
    case Command::exportLibrary:
        reply = call(QStringLiteral("Export"), {argument});
        break;
    case Command::capture:
        reply = call(QStringLiteral("CapturePreview"));
        break;
    case Command::open:
        reply = call(QStringLiteral("OpenItem"), {argument});
        break;
    default:
        // Any command not sent above ends with status 2, the usage-error status listed in the help
        // text.
        return 2;
    }
    if (!answered(reply))
        return 1;
    // The answer is read as ok, message and an optional payload. A missing argument reads as false
    // or empty, so a reply with no arguments counts as a failure with no message.
    const QVariantList answer = reply.arguments();
    const bool ok = answer.value(0).toBool();
    const QString text = answer.value(1).toString();
    if (!ok) {
        if (!text.isEmpty())
            err << text << '\n';
        return 1;
    }
    switch (command) {
    case Command::newProject:
    case Command::add:
        // The id alone, for `id=$(corvane add …)`.
        out << answer.value(2).toString() << '\n';
        return 0;
    case Command::show:
        if (json) {
            out << answer.value(2).toString() << '\n';
        } else {
            // Without --json, the payload's JSON text is parsed and printed by printShelf; text
            // that does not parse prints as an empty shelf.
            printShelf(out, QJsonDocument::fromJson(answer.value(2).toString().toUtf8()).object());
        }
        return 0;
    case Command::capture:
        for (const QString &line : answer.value(2).toStringList())
            out << line << '\n';
        // What could not be read goes beside the lines, never into them.
        if (!text.isEmpty())
            err << text << '\n';
        return 0;
    default:
        break;
    }
    // For every other command, a success message goes to stdout, and an empty one prints nothing.
    if (!text.isEmpty())
        out << text << '\n';
    return 0;
}
