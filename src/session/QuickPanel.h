#pragma once
// The break-or-return action and the capture review, wherever they are started from: the
// global key, the menus, the overview and the companion. Decides what may happen now and which
// screen the panel shows; the screens themselves are the presenter's. Main thread only.
#include "model/ProjectRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <optional>

class AppStore;
class QuickPanelPresenter;
class SessionController;

class QuickPanel : public QObject {
    Q_OBJECT
public:
    // The store, the session controller and the presenter must outlive this object.
    QuickPanel(AppStore *store, SessionController *session, QuickPanelPresenter *presenter, QObject *parent = nullptr);

    // Returns to the interrupted project when there is one, else opens (or brings forward) the
    // break prompt for the active project, or the selected one when none is active. Nothing while
    // the library is unavailable or a resume, pause or break runs.
    void interruptOrReturn();
    // Opens a fresh capture review, replacing any panel. Same guards.
    void capture();
    // The return view; no guards, the resume decides when.
    void showReturn(QUuid projectID);
    void dismiss();

    QuickPanelPresenter *presenter() const { return m_presenter; }

    // The work item a break prompt starts at: the one opened last, else the first; none without
    // work items.
    static std::optional<QUuid> initialTarget(const Project &project);
    // What the break prompt says when its break was refused or the pause failed.
    static QString breakRefusal(const AppStore &store, QUuid projectID);

    // The longest break note: what the prompt's note field takes. Notes from the command line
    // and the bus are held to it too, so no note is larger than one a user could type.
    static constexpr qsizetype maxNoteLength = 32767;
    // Why a break note is refused; none when it may be left.
    static std::optional<QString> noteRefusal(const QString &note);

private:
    QPointer<AppStore> m_store;
    QPointer<SessionController> m_session;
    QuickPanelPresenter *m_presenter;
};
