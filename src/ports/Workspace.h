#pragma once
// Opening things the way the desktop would.
#include <QString>
#include <QUrl>

class Workspace {
public:
    virtual ~Workspace() = default;
    // Each returns false when nothing could be asked to open it.
    virtual bool openURL(const QUrl &url) = 0;
    virtual bool openFile(const QString &path) = 0;
    virtual bool openFolder(const QString &path) = 0;
    // Shows the item selected in the file manager (or at least its folder).
    virtual void reveal(const QString &path) = 0;
};
