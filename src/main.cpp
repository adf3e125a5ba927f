#include "BundleInfo.h"
#include "library/LibraryFile.h"
#include "ui/main/AppIcon.h"
#include "ui/main/CommandLine.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/CorvaneService.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTextStream>

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Whether another copy has the library open. The lock is an flock: a copy that crashed holds
// nothing, so a lock file left behind never blocks a start.
bool libraryInUse(const QString &lockPath)
{
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Hands the start over to the copy on the session bus; false when there is none.
bool raiseRunningCopy()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(CorvaneService::serviceName()))
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        CorvaneService::serviceName(), CorvaneService::objectPath(), QString::fromLatin1(CorvaneService::interfaceName),
        QStringLiteral("ShowMainWindow"));
    return bus.call(call, QDBus::Block, 10000).type() != QDBusMessage::ErrorMessage;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    const CommandLine line = CommandLine::parse(arguments);
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(line.error));
        return 2;
    }
    if (line.help) {
        std::printf("%s", qPrintable(CommandLine::helpText()));
        return 0;
    }
    if (line.version) {
        std::printf("%s\n", qPrintable(CommandLine::versionText()));
        return 0;
    }
    if (line.command != CommandLine::Command::start) {
        // A command needs no display: it only talks to the running copy.
        QCoreApplication application(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return line.runClient(out, err);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(BundleInfo::productName());
    QApplication::setApplicationVersion(BundleInfo::shortVersion());
    QApplication::setDesktopFileName(BundleInfo::identifier());
    QApplication::setWindowIcon(AppIcon::icon());

    // One copy per session: a second launch brings the first one forward.
    if (raiseRunningCopy())
        return 0;
    const QString library = LibraryFile::defaultLocation();
    if (libraryInUse(library + QStringLiteral(".lock"))) {
        std::fprintf(stderr, "Corvane is already running: another copy has %s open.\n", qPrintable(library));
        return 1;
    }

    CorvaneApp corvane(CorvaneApp::linuxEnvironment());
    CorvaneService service(&corvane);
    if (!service.publish(QDBusConnection::sessionBus()))
        std::fprintf(stderr, "Corvane is not on the session bus; `corvane` commands will not reach it.\n");
    return QApplication::exec();
}
