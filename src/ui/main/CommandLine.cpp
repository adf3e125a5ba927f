#include "ui/main/CommandLine.h"

#include "BundleInfo.h"
#include "session/QuickPanel.h"
#include "ui/main/CorvaneService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An unknown word is echoed back, but never more of it than fits on a line.
constexpr qsizetype echoedLength = 60;

// Starts the application away from this command: its own session, and nothing of the caller's
// terminal or pipes, so that `$(corvane list)` ends when this command does and the
// application's log never lands in its output. The child's id, or -1.
pid_t startDetached()
{
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    bool ready = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0;
    ready = ready && ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0;
    for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO})
        ready = ready && ::posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", O_WRONLY, 0) == 0;
    // Nor any other descriptor the caller left open.
    ready = ready && ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
    pid_t child = -1;
    char *const arguments[] = {const_cast<char *>(program.constData()), nullptr};
    if (ready && ::posix_spawn(&child, program.constData(), &actions, &attributes, arguments, environ) != 0)
        child = -1;
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The errors a copy answers with between taking the bus name and putting its object there.
bool notReadyYet(const QString &error)
{
    return error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
}

QString echoed(const QString &word)
{
    if (word.size() <= echoedLength)
        return word;
    // Never half of a surrogate pair.
    const qsizetype cut = word.at(echoedLength - 1).isHighSurrogate() ? echoedLength - 1 : echoedLength;
    return word.left(cut) + QStringLiteral("…");
}

// How long a command waits for a copy it started to come up, and for an answer.
constexpr int startLimitMs = 20000;
constexpr int answerLimitMs = 130000;

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    QStringList words;
    bool optionsEnded = false;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString &word = arguments[index];
        if (!optionsEnded && words.isEmpty() && word.startsWith(u'-')) {
            if (word == QLatin1String("-h") || word == QLatin1String("--help")) {
                line.help = true;
            } else if (word == QLatin1String("-v") || word == QLatin1String("--version")) {
                line.version = true;
            } else if (word == QLatin1String("--")) {
                optionsEnded = true;
            } else {
                line.error = QStringLiteral("Unknown option “%1”. See “corvane --help”.").arg(echoed(word));
                return line;
            }
            continue;
        }
        words.append(word);
    }
    if (words.isEmpty())
        return line;

    const QString name = words.takeFirst();
    const QString rest = words.join(QLatin1Char(' '));
    const auto noArguments = [&](Command command) {
        line.command = command;
        if (!rest.isEmpty())
            line.error = QStringLiteral("“%1” takes no arguments.").arg(echoed(name));
    };
    if (name == QLatin1String("list")) {
        noArguments(Command::list);
    } else if (name == QLatin1String("resume")) {
        line.command = Command::resume;
        line.argument = rest;
        if (rest.trimmed().isEmpty())
            line.error = QStringLiteral("“resume” needs a project’s name or id.");
    } else if (name == QLatin1String("pause")) {
        noArguments(Command::pause);
    } else if (name == QLatin1String("break")) {
        line.command = Command::takeBreak;
        line.argument = rest;
    } else if (name == QLatin1String("return")) {
        noArguments(Command::comeBack);
    } else if (name == QLatin1String("capture")) {
        noArguments(Command::capture);
    } else if (name == QLatin1String("doctor")) {
        noArguments(Command::doctor);
    } else {
        line.error = QStringLiteral("Unknown command “%1”. See “corvane --help”.").arg(echoed(name));
    }
    return line;
}

QString CommandLine::helpText()
{
    return QStringLiteral("Usage: corvane [COMMAND]\n"
                          "\n"
                          "Without a command, starts Corvane or brings its window to the front.\n"
                          "\n"
                          "Commands (they talk to the running Corvane, starting it when needed):\n"
                          "  list            list the projects: id, name, and whether active or on a break\n"
                          "  resume PROJECT  resume a project, named by its id or its name\n"
                          "  pause           pause the active project\n"
                          "  break [NOTE]    pause the active project and leave a note to come back to\n"
                          "  return          come back from the break\n"
                          "  capture         make a shelf from what is open\n"
                          "  doctor          show the session, window control, break key, programs and library\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help      show this help\n"
                          "  -v, --version   show the version\n");
}

QString CommandLine::versionText()
{
    return QStringLiteral("%1 %2 (build %3)")
        .arg(BundleInfo::productName(), BundleInfo::shortVersion(), BundleInfo::buildVersion());
}

std::optional<QString> CommandLine::refusal() const
{
    switch (command) {
    case Command::resume:
        return CorvaneService::nameRefusal(argument.trimmed());
    case Command::takeBreak:
        return QuickPanel::noteRefusal(argument);
    default:
        return std::nullopt;
    }
}

int CommandLine::runClient(QTextStream &out, QTextStream &err) const
{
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
    QDeadlineTimer startDeadline(startLimitMs);
    if (!bus.interface()->isServiceRegistered(service)) {
        const pid_t started = startDetached();
        if (started < 0) {
            err << "Corvane could not be started.\n";
            return 1;
        }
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
        for (;;) {
            const QDBusMessage reply = bus.call(message, QDBus::Block, answerLimitMs);
            if (reply.type() != QDBusMessage::ErrorMessage || startDeadline.hasExpired() ||
                !notReadyYet(reply.errorName()))
                return reply;
            QThread::msleep(100);
        }
    };

    if (command == Command::list) {
        qDBusRegisterMetaType<ProjectSummary>();
        qDBusRegisterMetaType<QList<ProjectSummary>>();
        const QDBusReply<QList<ProjectSummary>> reply = call(QStringLiteral("ListProjects"));
        if (!reply.isValid()) {
            err << reply.error().message() << '\n';
            return 1;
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
    if (command == Command::capture) {
        const QDBusMessage reply = call(QStringLiteral("ShowCaptureReview"));
        if (reply.type() == QDBusMessage::ErrorMessage) {
            err << reply.errorMessage() << '\n';
            return 1;
        }
        return 0;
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
    default:
        return 2;
    }
    if (reply.type() == QDBusMessage::ErrorMessage) {
        err << reply.errorMessage() << '\n';
        return 1;
    }
    const QVariantList answer = reply.arguments();
    const bool ok = answer.value(0).toBool();
    const QString text = answer.value(1).toString();
    if (!text.isEmpty())
        (ok ? out : err) << text << '\n';
    return ok ? 0 : 1;
}
