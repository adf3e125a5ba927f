#pragma once
// Records what would have been opened or revealed instead of opening it.
#include "ports/Workspace.h"

#include <QList>
#include <QStringList>

class FakeWorkspace : public Workspace {
public:
    QList<QUrl> openedURLs;
    QStringList openedFiles;
    QStringList openedFolders;
    QStringList revealed;
    bool answer = true; // what the open calls report

    bool openURL(const QUrl &url) override
    {
        openedURLs.append(url);
        return answer;
    }
    bool openFile(const QString &path) override
    {
        openedFiles.append(path);
        return answer;
    }
    bool openFolder(const QString &path) override
    {
        openedFolders.append(path);
        return answer;
    }
    void reveal(const QString &path) override { revealed.append(path); }
};
