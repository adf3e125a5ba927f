#pragma once
// Opening through the desktop's handlers; revealing through the file manager's D-Bus interface.
#include "ports/Workspace.h"

class LinuxWorkspace : public Workspace {
public:
    bool openURL(const QUrl &url) override;
    bool openFile(const QString &path) override;
    bool openFolder(const QString &path) override;
    // Asks org.freedesktop.FileManager1 to show the item selected; when no file manager answers,
    // opens the folder that contains it instead.
    void reveal(const QString &path) override;
};
