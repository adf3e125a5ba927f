#include "BundleInfo.h"
#include "library/LibraryFile.h"
#include "ui/main/AppIcon.h"
#include "ui/main/CommandLine.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/CorvaneService.h"
#include "ui/main/WorkspaceWindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QTextStream>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Above this size reading the library takes long enough to be worth a word on screen.
constexpr qint64 slowLibraryBytes = 16 * 1024 * 1024;
constexpr int startingWaitMs = 250;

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

enum class BusName { ours, anotherCopy, noBus };

// Takes the bus name before anything else: of several copies started at once exactly one gets
// it, so the others know at once that they are not wanted. Checking first and taking later let
// them all through.
BusName claimBusName(QDBusConnection &bus)
{
    if (!bus.isConnected())
        return BusName::noBus;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(CorvaneService::serviceName(), QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return BusName::noBus;
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? BusName::ours : BusName::anotherCopy;
}

// Hands the start over to the copy holding the bus name. One that is still starting has no
// object on the bus yet; it shows its window anyway, so that is not a failure.
void raiseRunningCopy(QDBusConnection &bus)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        CorvaneService::serviceName(), CorvaneService::objectPath(), QString::fromLatin1(CorvaneService::interfaceName),
        QStringLiteral("ShowMainWindow"));
    bus.call(call, QDBus::Block, 10000);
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

    // One copy per session: a second launch brings the first one forward and ends, without a
    // window. A copy that runs without the bus still holds the library's lock.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (claimBusName(bus) == BusName::anotherCopy) {
        raiseRunningCopy(bus);
        return 0;
    }
    const QString library = LibraryFile::defaultLocation();
    if (libraryInUse(library + QStringLiteral(".lock"))) {
        std::fprintf(stderr, "Corvane is already running: another copy has %s open.\n", qPrintable(library));
        return 1;
    }

    // The window first, empty, so the desktop shows it at once; the library is read meanwhile on
    // another thread, and the application fills the window once both are done. A library large
    // enough to take a while says so in the window, which stays responsive while it is read.
    QPointer<WorkspaceWindow> first = new WorkspaceWindow;
    if (QFileInfo(library).size() > slowLibraryBytes)
        first->setStartingText(QStringLiteral("Opening your library…"));
    first->show();
    if (auto *x11 = app.nativeInterface<QNativeInterface::QX11Application>()) {
        // The offscreen platform answers too, without a connection.
        if (xcb_connection_t *connection = x11->connection())
            xcb_flush(connection);
    }
    // After the map request: decoding the icon in every size is not worth holding it up for.
    QApplication::setWindowIcon(AppIcon::icon());

    QFutureWatcher<AppStore::Preloaded> reading;
    reading.setFuture(QtConcurrent::run([library] { return AppStore::preload(library); }));

    std::unique_ptr<CorvaneApp> corvane;
    std::unique_ptr<CorvaneService> service;
    bool drawn = false;
    const auto build = [&] {
        if (corvane || !drawn || !reading.isFinished())
            return;
        CorvaneApp::Environment environment = CorvaneApp::linuxEnvironment();
        environment.library = reading.future().takeResult();
        environment.window = first;
        corvane = std::make_unique<CorvaneApp>(std::move(environment));
        service = std::make_unique<CorvaneService>(corvane.get());
        if (!service->publish(QDBusConnection::sessionBus()))
            std::fprintf(stderr, "Corvane is not on the session bus; `corvane` commands will not reach it.\n");
    };
    const auto drawnNow = [&] {
        drawn = true;
        build();
    };
    QObject::connect(first, &WorkspaceWindow::startingPainted, &app, [&] { QTimer::singleShot(0, &app, drawnNow); });
    // A window that is never drawn (minimised, or no compositor to expose it) waits no longer.
    QTimer::singleShot(startingWaitMs, &app, drawnNow);
    QObject::connect(&reading, &QFutureWatcherBase::finished, &app, build);
    const int status = QApplication::exec();
    service.reset();
    corvane.reset();
    return status;
}
