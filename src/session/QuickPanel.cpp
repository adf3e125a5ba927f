/*
 * Decides what the panel may show now and tells the presenter which screen to open, usually
 * dismissing the current screen first. The break key either asks the session controller to return
 * from an interrupted project or opens a break prompt for the project being left. The static
 * helpers need no instance: one picks the prompt's starting work item, and two build the texts
 * shown when a break or its note is refused.
 */
#include "session/QuickPanel.h"

#include "ports/QuickPanelPresenter.h"
#include "session/RestorePlan.h"
#include "session/SessionController.h"
#include "store/AppStore.h"

#include <QLocale>

#include <algorithm>

QuickPanel::QuickPanel(AppStore *store, SessionController *session, QuickPanelPresenter *presenter, QObject *parent)
    : QObject(parent), m_store(store), m_session(session), m_presenter(presenter)
{
}

void QuickPanel::interruptOrReturn()
{
    // The store and session are QPointers, so a destroyed one reads as null and the press is
    // dropped. isRestoring is set by every transition the session controller begins.
    if (!m_store || !m_session || !m_presenter || m_store->libraryUnavailable() || m_store->isRestoring())
        return;
    // An interrupted project takes precedence, so the same key that starts a break also ends it.
    if (m_session->interruptedProject()) {
        m_session->returnFromBreak(SessionController::ReturnPanel::shown);
        return;
    }
    // Example: with A active and B selected, the break is from A; with nothing active it is from
    // B.
    const std::optional<QUuid> breakingFrom = m_store->activeID() ? m_store->activeID() : m_store->selectedProjectID();
    if (!breakingFrom)
        return;
    const std::vector<Project> &projects = m_store->projects();
    const auto project =
        std::find_if(projects.begin(), projects.end(), [&](const Project &p) { return p.id == *breakingFrom; });
    // A project removed since it was selected does nothing rather than open an empty prompt.
    if (project == projects.end())
        return;
    // A second press comes back to the prompt already open, with what was typed in it.
    if (m_presenter->visibleScreen() == QuickPanelPresenter::Screen::breakPrompt) {
        m_presenter->bringForward();
        return;
    }
    // Any other screen, such as a capture review, is closed before the prompt replaces it.
    m_presenter->dismiss();
    m_presenter->showBreakPrompt(*project);
}

void QuickPanel::capture()
{
    if (!m_store || !m_presenter || m_store->libraryUnavailable() || m_store->isRestoring())
        return;
    m_presenter->dismiss();
    m_presenter->showCaptureReview();
}

void QuickPanel::showReturn(QUuid projectID)
{
    if (!m_presenter)
        return;
    m_presenter->dismiss();
    m_presenter->showReturn(projectID);
}

void QuickPanel::dismiss()
{
    if (m_presenter)
        m_presenter->dismiss();
}

std::optional<QUuid> QuickPanel::initialTarget(const Project &project)
{
    // Order follows workItems: documents, then links, then folders. So with nothing remembered,
    // the first document wins, or the first link when there are no documents.
    const std::vector<RestoreAction> items = workItems(project);
    if (items.empty())
        return std::nullopt;
    // The remembered item is used only while it is still on the shelf; a removed one falls through
    // to the first item.
    if (project.continuity && project.continuity->lastWorkID) {
        const QUuid last = *project.continuity->lastWorkID;
        if (std::any_of(items.begin(), items.end(), [&](const RestoreAction &item) { return item.id() == last; }))
            return last;
    }
    return items.front().id();
}

QString QuickPanel::breakRefusal(const AppStore &store, QUuid projectID)
{
    // SessionController::report writes into this per-project map, so after a refused break it
    // holds that reason. An empty entry counts as none.
    const auto feedback = store.sessionFeedback().find(projectID);
    if (feedback != store.sessionFeedback().end() && !feedback->second.isEmpty())
        return feedback->second;
    return QStringLiteral("The project changed. Reopen this shortcut to try again.");
}

std::optional<QString> QuickPanel::noteRefusal(const QString &note)
{
    // size() counts UTF-16 code units, so a character outside the Basic Multilingual Plane uses
    // two of the limit.
    if (note.size() <= maxNoteLength)
        return std::nullopt;
    // The fixed English locale keeps the number the same in every user locale: 32767 prints as
    // "32,767".
    return QStringLiteral("The note is too long (more than %1 characters).")
        .arg(QLocale(QLocale::English).toString(qlonglong(maxNoteLength)));
}
