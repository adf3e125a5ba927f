#pragma once
// The few modal questions the system asks.
#include <QCoroTask>
#include <QString>
#include <optional>

class UserPrompts {
public:
    enum class QuitChoice { keepWorking, quitWithoutSaving };

    virtual ~UserPrompts() = default;
    // "Your latest shelf changes could not be saved." with "Keep Working" / "Quit Without Saving Changes".
    virtual QuitChoice askQuitWithoutSaving(const QString &message, const QString &informativeText) = 0;
    // A save panel; none when the user cancels.
    virtual std::optional<QString> chooseSaveLocation(const QString &proposedName) = 0;
    virtual void showError(const QString &message) = 0;
    // "Run {title}?" with "Run Command" / "Skip"; true to run.
    virtual QCoro::Task<bool> confirmCommand(QString title) = 0;
};
