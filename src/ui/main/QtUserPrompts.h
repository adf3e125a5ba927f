#pragma once
// The modal questions as message boxes and a file dialog, and the one way every prompt, alert and
// sheet of the application is put on screen.
#include "ports/UserPrompts.h"

#include <QRect>

class QWidget;

namespace PromptWindows {

// The window a prompt without a parent of its own belongs to: the quick panel while it shows (it
// floats above every other window), else the active main window, else a main window on screen.
// A main window that is hidden or minimised is brought back first: a window manager keeps a dialog
// with its parent, so the dialog of a window that is not on screen is not on screen either.
QWidget *owner();
// The main window another window opens over: the active one, else one on screen, else none.
QWidget *frontMainWindow();

// Makes prompt a dialog (a title and a close button, nothing to minimise or maximise) that is
// centred over its parent and raised and activated each time it shows. A prompt with a parent
// belongs to the parent's window. One without becomes a transient of owner() and nothing more (that
// window closing never takes a pending question with it), stays above other windows until it is
// answered, and takes the keyboard back from a window that opens meanwhile. Call it before showing
// the prompt.
void attach(QWidget *prompt);

// Where a frame of the given size sits centred over parentFrame, moved inside available.
QRect centred(const QRect &parentFrame, const QSize &frame, const QRect &available);
// Moves window so that its frame is centred over over's (the screen's centre when over is not on
// screen).
void centreOver(QWidget *window, const QWidget *over);

} // namespace PromptWindows

class QtUserPrompts : public UserPrompts {
public:
    QuitChoice askQuitWithoutSaving(const QString &message, const QString &informativeText) override;
    JobsChoice askStopJobsAndQuit(const QString &message, const QString &informativeText) override;
    std::optional<QString> chooseSaveLocation(const QString &proposedName) override;
    void showError(const QString &message) override;
    QCoro::Task<bool> confirmCommand(QString title, QString commandLine) override;

private:
    // A warning with Keep Working (the default, and what Escape does) beside one destructive
    // button; true when that button was pressed.
    static bool keepWorkingOr(const QString &message, const QString &informativeText, const QString &destructive);
};
