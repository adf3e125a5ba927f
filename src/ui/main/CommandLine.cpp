#include "ui/main/CommandLine.h"

#include "BundleInfo.h"
#include "ui/main/CorvaneService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTextStream>
#include <QThread>

namespace {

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
                line.error = QStringLiteral("Unknown option “%1”. See “corvane --help”.").arg(word);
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
            line.error = QStringLiteral("“%1” takes no arguments.").arg(name);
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
    } else {
        line.error = QStringLiteral("Unknown command “%1”. See “corvane --help”.").arg(name);
    }
    return line;
}

QString CommandLine::helpText()
{
    return QStringLiteral(
        "Usage: corvane [COMMAND]\n"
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

int CommandLine::runClient(QTextStream &out, QTextStream &err) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        err << "Corvane takes commands over the D-Bus session bus, and there is none here.\n";
        return 1;
    }
    const QString service = CorvaneService::serviceName();
    if (!bus.interface()->isServiceRegistered(service)) {
        if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {})) {
            err << "Corvane could not be started.\n";
            return 1;
        }
        QDeadlineTimer deadline(startLimitMs);
        while (!bus.interface()->isServiceRegistered(service)) {
            if (deadline.hasExpired()) {
                err << "Corvane did not start in time.\n";
                return 1;
            }
            QThread::msleep(100);
        }
    }
    QDBusInterface corvane(service, CorvaneService::objectPath(), QString::fromLatin1(CorvaneService::interfaceName), bus);
    corvane.setTimeout(answerLimitMs);

    if (command == Command::list) {
        qDBusRegisterMetaType<ProjectSummary>();
        qDBusRegisterMetaType<QList<ProjectSummary>>();
        const QDBusReply<QList<ProjectSummary>> reply = corvane.call(QStringLiteral("ListProjects"));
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
    if (command == Command::capture) {
        const QDBusMessage reply = corvane.call(QStringLiteral("ShowCaptureReview"));
        if (reply.type() == QDBusMessage::ErrorMessage) {
            err << reply.errorMessage() << '\n';
            return 1;
        }
        return 0;
    }

    QDBusMessage reply;
    switch (command) {
    case Command::resume:
        reply = corvane.call(QStringLiteral("Resume"), argument);
        break;
    case Command::pause:
        reply = corvane.call(QStringLiteral("Pause"));
        break;
    case Command::takeBreak:
        reply = corvane.call(QStringLiteral("Break"), argument);
        break;
    case Command::comeBack:
        reply = corvane.call(QStringLiteral("Return"));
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
