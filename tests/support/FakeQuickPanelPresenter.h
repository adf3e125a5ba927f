#pragma once
// Remembers which screens were asked for, and plays a panel that is on screen until dismissed.
#include "ports/QuickPanelPresenter.h"

#include <QList>
#include <functional>

class FakeQuickPanelPresenter : public QuickPanelPresenter {
public:
    QList<QUuid> returns;
    QList<Project> prompts;
    int reviews = 0;
    int forwards = 0;
    int dismissals = 0;
    std::optional<Screen> shown;
    // Runs when a return view is asked for, to look at the store at that moment.
    std::function<void(QUuid)> onShowReturn;

    void showReturn(QUuid projectID) override
    {
        returns.append(projectID);
        shown = Screen::returnView;
        if (onShowReturn)
            onShowReturn(projectID);
    }
    void showBreakPrompt(const Project &project) override
    {
        prompts.append(project);
        shown = Screen::breakPrompt;
    }
    void showCaptureReview() override
    {
        ++reviews;
        shown = Screen::captureReview;
    }
    std::optional<Screen> visibleScreen() const override { return shown; }
    void bringForward() override { ++forwards; }
    void dismiss() override
    {
        if (shown)
            ++dismissals;
        shown.reset();
    }
};
