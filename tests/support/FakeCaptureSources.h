#pragma once
// Open tabs and open folders as preset lists.
#include "ports/CaptureSources.h"

class FakeOpenTabs : public OpenTabsSource {
public:
    std::vector<LinkItem> tabs;
    std::vector<LinkItem> captureOpenTabs() override { return tabs; }
};

class FakeOpenFolders : public OpenFoldersSource {
public:
    QStringList folders;
    QStringList captureOpenFolders() override { return folders; }
};
