#pragma once
// The few modal questions the system asks.
#include <QCoroTask>
#include <QString>
#include <optional>

class UserPrompts {
public:
    enum class QuitChoice { keepWorking, quitWithoutSaving };
    enum class JobsChoice { keepWorking, stopJobsAndQuit };

    virtual ~UserPrompts() = default;
    // An alert with the buttons "Keep Working" and "Quit Without Saving Changes", in that order.
    virtual QuitChoice askQuitWithoutSaving(const QString &message, const QString &informativeText) = 0;
    // Quitting would stop running background jobs: "Keep Working" (the default, and Escape) or
    // "Stop Jobs and Quit". Both texts are plain text: they carry job names the user typed.
    virtual JobsChoice askStopJobsAndQuit(const QString &message, const QString &informativeText) = 0;
    // A save panel proposing the given file name; none when the user cancels.
    virtual std::optional<QString> chooseSaveLocation(const QString &proposedName) = 0;
    // A modal alert carrying an error's text.
    virtual void showError(const QString &message) = 0;
    // "Run {title}?" with the command line as informative text, "Run Command" / "Skip"; true to run.
    virtual QCoro::Task<bool> confirmCommand(QString title, QString commandLine) = 0;
};
