#pragma once
// Corvane on the session bus: app.corvane.Corvane at /app/corvane/Corvane. Lets the command line,
// a second launch and the desktop's own key bindings list projects, resume, pause, take a break,
// come back, bring up the window or the capture review, and make, read and change shelves. Every call answers with
// whether it worked and the same text the window would show. Calls from another user are refused.
#include "store/ShelfItems.h"

#include <QDBusArgument>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <initializer_list>
#include <optional>

class CorvaneApp;
class QDBusConnection;

struct ProjectSummary {
    QString id;
    QString name;
    bool active = false;
    bool interrupted = false;
};
Q_DECLARE_METATYPE(ProjectSummary)
QDBusArgument &operator<<(QDBusArgument &argument, const ProjectSummary &project);
const QDBusArgument &operator>>(const QDBusArgument &argument, ProjectSummary &project);

class CorvaneService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.corvane.Corvane")

public:
    static QString serviceName();
    static QString objectPath();
    static constexpr const char *interfaceName = "app.corvane.Corvane";
    // The longest project name or id a caller may pass: what the project editor's name field takes.
    static constexpr qsizetype maxNameLength = 32767;
    // Why a project name or id from outside is refused before it is looked for; none when it may be.
    static std::optional<QString> nameRefusal(const QString &nameOrID);

    explicit CorvaneService(CorvaneApp *app, QObject *parent = nullptr);

    // Puts the object on the connection and takes the name; false when another copy holds it.
    bool publish(QDBusConnection connection);

    // Which project a caller means: an id, else a name (any case), else a part of one name.
    // Fills error when none or several match.
    struct Match {
        QString projectID;
        QString error;
    };
    Match findProject(const QString &nameOrID) const;

public slots:
    Q_SCRIPTABLE QList<ProjectSummary> ListProjects();
    Q_SCRIPTABLE bool Resume(const QString &project, QString &message);
    Q_SCRIPTABLE bool Pause(QString &message);
    Q_SCRIPTABLE bool Break(const QString &note, QString &message);
    Q_SCRIPTABLE bool Return(QString &message);
    Q_SCRIPTABLE void ShowMainWindow();
    Q_SCRIPTABLE void ShowCaptureReview();
    // What this copy found on the desktop, one "label: value" line a fact.
    Q_SCRIPTABLE QStringList Doctor();

    // A project argument is a name or id as findProject takes it; empty means the selected
    // project. Each answers whether it worked and the window's own text, and an id where one
    // was made.
    Q_SCRIPTABLE bool NewProject(const QString &name, const QString &subtitle, QString &message, QString &id);
    Q_SCRIPTABLE bool AddFolder(const QString &project, const QString &path, const QString &title, QString &message,
                                QString &id);
    Q_SCRIPTABLE bool AddDocument(const QString &project, const QString &path, const QString &title, QString &message,
                                  QString &id);
    Q_SCRIPTABLE bool AddLink(const QString &project, const QString &url, const QString &title, const QString &browser,
                              bool manual, QString &message, QString &id);
    Q_SCRIPTABLE bool AddCommand(const QString &project, const QString &command, const QString &title,
                                 const QString &workdir, bool background, bool noSuspend, bool manual, QString &message,
                                 QString &id);
    Q_SCRIPTABLE bool RemoveItem(const QString &id, QString &message);
    Q_SCRIPTABLE bool DeleteProject(const QString &project, QString &message);
    // The shelf as one JSON object (see ShelfJson), written away from the window's thread.
    Q_SCRIPTABLE bool ShowProject(const QString &project, QString &message, QString &json);
    Q_SCRIPTABLE bool Export(const QString &path, QString &message);
    // What a capture would offer, one JSON object a line; makes nothing.
    Q_SCRIPTABLE bool CapturePreview(QString &message, QStringList &jsonLines);
    Q_SCRIPTABLE bool OpenItem(const QString &id, QString &message);

private:
    // Refuses callers that are not this user; true when the call may go on.
    bool callerAllowed();
    // Why nothing can be done now, or empty.
    QString busyReason() const;
    // Whether a call that acts may go on: the caller is this user, no refusal objects (the first
    // that does is the answer) and nothing is busy. Otherwise message says why; a stranger hears
    // only an error.
    bool admit(QString &message, std::initializer_list<std::optional<QString>> refusals = {});
    // Answers the pending call once the switch that just started has ended.
    void replyWhenSettled(const QString &projectID, bool expectActive);
    void reply(bool ok, const QString &message);
    // The project a caller means, the selected one for an empty text; fills error when none.
    std::optional<QUuid> projectFor(const QString &nameOrID, QString &error) const;
    bool add(const QString &project, ItemDraft draft, const std::function<void(Project &)> &adjust, QString &message,
             QString &id);

    QPointer<CorvaneApp> m_app;
    // Writes shelves for ShowProject; waits for them as the service goes, so a caller asking as
    // Corvane quits still gets its answer.
    QThreadPool m_writers;
};
