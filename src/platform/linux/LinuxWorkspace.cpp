#include "platform/linux/LinuxWorkspace.h"

#include "platform/linux/HostPrograms.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// The base name of the program that answers the file manager interface: the running owner's
// executable, else the program its activation file starts; "" when nothing would answer.
QString fileManagerServiceProgram(const QDBusConnection &bus)
{
    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon)
        return {};
    if (daemon->isServiceRegistered(fileManagerService)) {
        const QDBusReply<uint> pid = daemon->servicePid(fileManagerService);
        if (!pid.isValid())
            return {};
        return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid.value()))).fileName();
    }
    const QString service = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("dbus-1/services/%1.service").arg(fileManagerService));
    QFile file(service);
    if (service.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return LinuxWorkspace::serviceProgram(QString::fromUtf8(file.read(64 * 1024)));
}

} // namespace

QString LinuxWorkspace::serviceProgram(const QString &serviceFile)
{
    return QFileInfo(HostPrograms::desktopExecProgram(serviceFile, QStringLiteral("D-BUS Service"))).fileName();
}

bool LinuxWorkspace::busReachesDefault(const QString &answering, const QString &defaultName)
{
    if (answering.isEmpty())
        return false;
    if (defaultName.isEmpty())
        return true;
    QStringList names{defaultName};
    if (const std::optional<HostProgram> known = HostPrograms::known(defaultName))
        names += known->processNames;
    return names.contains(answering);
}

bool LinuxWorkspace::openURL(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool LinuxWorkspace::openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool LinuxWorkspace::openFolder(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void LinuxWorkspace::reveal(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString container = QFileInfo(absolute).absolutePath();
    // Holds nothing of this object: the answer may arrive after it is gone.
    const auto fallBack = [container] { QDesktopServices::openUrl(QUrl::fromLocalFile(container)); };

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Any installed file manager may own the interface; the folder goes to the default one.
    if (!bus.isConnected() ||
        !busReachesDefault(fileManagerServiceProgram(bus), HostPrograms::defaultFileManagerName())) {
        fallBack();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
    // Asynchronous, so a slow or absent file manager never blocks the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, fallBack] {
        if (watcher->isError())
            fallBack();
        watcher->deleteLater();
    });
}
