#pragma once
// The floating quick panel, as far as the resume needs it.
#include <QUuid>

class QuickPanelPresenter {
public:
    virtual ~QuickPanelPresenter() = default;

    // Replaces whatever panel is shown with the return view for the project; the view reads the
    // project's marker and feedback itself.
    virtual void showReturn(QUuid projectID) = 0;
};
