#pragma once
// Corvane on the session bus: app.corvane.Corvane at /app/corvane/Corvane. Lets the command line,
// a second launch and the desktop's own key bindings list projects, resume, pause, take a break,
// come back, and bring up the window or the capture review. Every call answers with whether it
// worked and the same text the window would show. Calls from another user are refused.
#include <QDBusArgument>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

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

private:
    // Refuses callers that are not this user; true when the call may go on.
    bool callerAllowed();
    // Why nothing can be done now, or empty.
    QString busyReason() const;
    // Answers the pending call once the switch that just started has ended.
    void replyWhenSettled(const QString &projectID, bool expectActive);
    void reply(bool ok, const QString &message);

    QPointer<CorvaneApp> m_app;
};
