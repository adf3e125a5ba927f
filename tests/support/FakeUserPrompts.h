#pragma once
// Answers the modal questions from preset values and remembers what was asked.
#include "ports/UserPrompts.h"
#include "support/AnswerGate.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <set>
#include <utility>

class FakeUserPrompts : public UserPrompts {
public:
    // Preset answers.
    QuitChoice quitChoice = QuitChoice::keepWorking;
    JobsChoice jobsChoice = JobsChoice::keepWorking;
    std::optional<QString> saveLocation; // none: the user cancels the panel
    bool runCommands = true;
    std::set<QString> declinedTitles; // answered "no" whatever runCommands says
    // The answer about a command whose title is held waits until it is released.
    AnswerGate answerGate;

    // What was asked.
    QList<std::pair<QString, QString>> quitQuestions; // (message, informative text)
    QList<std::pair<QString, QString>> jobsQuestions; // (message, informative text)
    QStringList proposedNames;
    QStringList errors;
    QStringList confirmedTitles;
    QStringList confirmedCommandLines;
    int openQuestions = 0; // asked and not yet answered
    int mostOpenQuestions = 0;

    QuitChoice askQuitWithoutSaving(const QString &message, const QString &informativeText) override
    {
        quitQuestions.append({message, informativeText});
        return quitChoice;
    }
    JobsChoice askStopJobsAndQuit(const QString &message, const QString &informativeText) override
    {
        jobsQuestions.append({message, informativeText});
        return jobsChoice;
    }
    std::optional<QString> chooseSaveLocation(const QString &proposedName) override
    {
        proposedNames.append(proposedName);
        return saveLocation;
    }
    void showError(const QString &message) override { errors.append(message); }
    QCoro::Task<bool> confirmCommand(QString title, QString commandLine) override
    {
        confirmedTitles.append(title);
        confirmedCommandLines.append(commandLine);
        mostOpenQuestions = std::max(mostOpenQuestions, ++openQuestions);
        co_await answerGate.waitWhileHeld(title);
        --openQuestions;
        co_return runCommands && !declinedTitles.contains(title);
    }
};
