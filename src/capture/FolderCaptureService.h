#pragma once
#include "capture/CaptureHosts.h"
#include "ports/CaptureSources.h"

#include <QStringList>

// The folders shown in every open file-manager window, then the folder of every terminal window,
// as paths exactly as the hosts give them, a folder open in several windows once. Main thread;
// never reports an error.
class FolderCaptureService final : public OpenFoldersSource {
public:
    explicit FolderCaptureService(CaptureHosts hosts);

    QStringList captureOpenFolders() override;

private:
    CaptureHosts m_hosts;
};
