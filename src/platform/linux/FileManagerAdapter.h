#pragma once
// The file manager role: a folder opens in a new window of the file manager.
#include "platform/linux/LinuxHostAdapter.h"

class FileManagerAdapter final : public LinuxHostAdapter {
public:
    FileManagerAdapter(DesktopWindows *windows, HostProgram program, ProgramLauncher launcher = detachedLauncher());
    // arguments[0]: a folder path, made absolute before it reaches the program. Answers the new
    // window; none without a desktop to find it on.
    OpenedWindow open(const QStringList &arguments) override;
    // Front: the folder of the front window among those the file manager lists over D-Bus; none
    // when it publishes none (pcmanfm) or the front one shows no local folder.
    // Every: every folder the file manager lists over D-Bus, each once. A file manager that
    // publishes nothing (PCManFM, Thunar) refuses, with its name as users know it as the detail.
    QStringList folders(WindowReach reach) override;
};
