#pragma once
// The floating quick panel's window, as the controller and the resume see it. At most one panel
// is shown; showing a screen replaces whatever panel was there.
#include "model/ProjectRecords.h"

#include <QUuid>
#include <optional>

class QuickPanelPresenter {
public:
    enum class Screen { breakPrompt, captureReview, returnView };

    virtual ~QuickPanelPresenter() = default;

    // The return view for the project; the view reads the project's marker and feedback itself.
    virtual void showReturn(QUuid projectID) = 0;
    // The break prompt for a copy of the project taken now.
    virtual void showBreakPrompt(const Project &project) = 0;
    // A capture review that starts reading what is open.
    virtual void showCaptureReview() = 0;
    // The screen of the panel on screen; none when no panel is, or it was closed.
    virtual std::optional<Screen> visibleScreen() const = 0;
    // Brings the panel on screen to the front with keyboard focus.
    virtual void bringForward() = 0;
    // Closes and forgets the panel; nothing when there is none.
    virtual void dismiss() = 0;
};
