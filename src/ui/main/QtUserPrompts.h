#pragma once
// The modal questions as message boxes and a file dialog, parented to the active window.
#include "ports/UserPrompts.h"

class QtUserPrompts : public UserPrompts {
public:
    QuitChoice askQuitWithoutSaving(const QString &message, const QString &informativeText) override;
    std::optional<QString> chooseSaveLocation(const QString &proposedName) override;
    void showError(const QString &message) override;
    QCoro::Task<bool> confirmCommand(QString title, QString commandLine) override;
};
