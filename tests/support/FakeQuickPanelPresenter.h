#pragma once
// Remembers which return views were asked for.
#include "ports/QuickPanelPresenter.h"

#include <QList>
#include <functional>

class FakeQuickPanelPresenter : public QuickPanelPresenter {
public:
    QList<QUuid> returns;
    // Runs when a return view is asked for, to look at the store at that moment.
    std::function<void(QUuid)> onShowReturn;

    void showReturn(QUuid projectID) override
    {
        returns.append(projectID);
        if (onShowReturn)
            onShowReturn(projectID);
    }
};
