#pragma once
// The software-update framework as the update service sees it: one standard updater that is created
// without delegates, started once (which may fail), and asked to run a user-initiated check.
#include <QString>

class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;
    // Starts the standard updater. Throws UserFacingError with the framework's own text when it refuses.
    virtual void start() = 0;
    // Hands over to the framework's own check-and-install dialogs; returns at once.
    virtual void checkForUpdates() = 0;
};

// Linux has no system update framework: starting always fails, so a build with a feed still says why
// updates are unavailable instead of pretending to check.
class NoUpdateFramework final : public UpdateFramework {
public:
    static QString unavailableText();
    void start() override;
    void checkForUpdates() override;
};
