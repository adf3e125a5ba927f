#pragma once
// What is open on screen right now, as the capture commands see it. Both calls are synchronous
// and answer an empty list when the programs are not running or refuse to answer.
#include "model/ProjectRecords.h"

#include <QStringList>
#include <vector>

class OpenTabsSource {
public:
    virtual ~OpenTabsSource() = default;
    // Every tab of every browser window, in window and tab order.
    virtual std::vector<LinkItem> captureOpenTabs() = 0;
};

class OpenFoldersSource {
public:
    virtual ~OpenFoldersSource() = default;
    // Absolute paths of the folders shown in open file-manager windows.
    virtual QStringList captureOpenFolders() = 0;
};
