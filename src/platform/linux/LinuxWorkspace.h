#pragma once
// Opening through the desktop's handlers; revealing through the file manager's D-Bus interface.
#include "ports/Workspace.h"

#include <QString>

class LinuxWorkspace : public Workspace {
public:
    bool openURL(const QUrl &url) override;
    bool openFile(const QString &path) override;
    bool openFolder(const QString &path) override;
    // Asks org.freedesktop.FileManager1 to show the item selected when the default file manager
    // is what answers it; otherwise, or when none answers, opens the folder that contains it.
    void reveal(const QString &path) override;

    // Whether the program behind the bus interface (answering, a base name) is the default file
    // manager (defaultName, a program name). Without a default, whoever answers will do.
    static bool busReachesDefault(const QString &answering, const QString &defaultName);
    // The base name of the program a D-Bus activation file (its text) starts, or "".
    static QString serviceProgram(const QString &serviceFile);
};
