/*
 * Opens folders in the file manager and reads back which folders it shows. open makes the path
 * absolute, notes the windows already there, launches the program and then waits through newWindow
 * for a window that was not there before; without a desktop it only launches and answers none.
 * folders reads the published locations through FileManagerLocations: for every reach an
 * unpublished list is a refusal, while for the front reach it pairs each front-first window's
 * D-Bus object path with its title and lets frontFolder choose.
 */
#include "platform/linux/FileManagerAdapter.h"

#include "platform/linux/FileManagerLocations.h"

#include <QFileInfo>

FileManagerAdapter::FileManagerAdapter(DesktopWindows *windows, HostProgram program, ProgramLauncher launcher)
    : LinuxHostAdapter(windows, std::move(program), std::move(launcher))
{
}

OpenedWindow FileManagerAdapter::open(const QStringList &arguments)
{
    // Not every file manager ends its options at "--", but none reads an argument starting
    // with '/' as one.
    const QString folder = QFileInfo(arguments.value(0)).absoluteFilePath();
    if (!folder.startsWith(u'/'))
        throw HostFailure::failed(QStringLiteral("The folder has no absolute path."));
    // Without a desktop there are no windows to compare, so the launch is not followed.
    if (!hasDesktop()) {
        launch(m_program.openArguments(folder));
        return std::nullopt;
    }
    // Taken before the launch, so a window the file manager already had is never taken for the new
    // one.
    const QList<WindowId> before = windowsNow();
    launch(m_program.openArguments(folder));
    const auto window = newWindow(before);
    if (!window)
        throw HostFailure::failed(QStringLiteral("No new window of %1 appeared.").arg(m_program.name));
    return WindowIdentity{window->id, {}};
}

QStringList FileManagerAdapter::folders(WindowReach reach)
{
    if (reach == WindowReach::every) {
        const std::optional<FileManagerLocations::Windows> windows = FileManagerLocations::read();
        if (!windows)
            throw HostFailure::refused(m_program.title);
        return FileManagerLocations::everyFolder(*windows);
    }
    // For the front reach an unpublished list counts as empty, so the answer is no folder rather
    // than a refusal.
    const FileManagerLocations::Windows windows =
        FileManagerLocations::read().value_or(FileManagerLocations::Windows());
    if (windows.isEmpty() || !hasDesktop())
        return {};
    // A window names the D-Bus object the file manager keys its locations by.
    QList<std::pair<QString, QString>> order;
    // Windows without an object path cannot be matched to a published key and are left out of the
    // order.
    for (const Window &window : windowsFrontFirst()) {
        if (!window.applicationObjectPath.isEmpty())
            order.append({window.applicationObjectPath, window.title});
    }
    const QString front = FileManagerLocations::frontFolder(windows, order);
    return front.isEmpty() ? QStringList() : QStringList{front};
}
