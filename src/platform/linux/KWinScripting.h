#pragma once
// Asking KWin about windows without any KDE library: each question is a small generated script that
// KWin loads, runs once and unloads; the script answers by calling back over D-Bus with JSON text.
// Written for Plasma 5.27 and 6: the scripts shim the renames between them.
#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace KWinScript {

// Where a script sends its answer: the method gets two strings, the request's token and the JSON.
struct Callback {
    QString service; // a unique bus name (":1.42"): scripts of newer Plasmas reach only those
    QString path;
    QString interface;
    QString method;
    QString token;
};

// Every window as a list script reports it, then the active one.
QString listWindows(const Callback &callback);
// Sets or clears minimized on the window with that internalId and reports its state after. Clearing
// it keeps the active window as it was.
QString setMinimised(const Callback &callback, const QString &window, bool minimised);
// Makes the window with that internalId the active one and reports its state after.
QString activate(const Callback &callback, const QString &window);

// The request a generated script carries, read back from its first line: what the script will use
// of the outside world, exactly. Nothing when the first line is not one.
std::optional<QByteArray> requestLiteral(const QString &script);

struct Window {
    QString id; // internalId, "{…}"
    std::optional<qint64> pid;
    QString resourceName;
    QString resourceClass;
    QString caption;
    bool minimised = false;
    bool xwayland = false;
    QString applicationObjectPath;

    friend bool operator==(const Window &, const Window &) = default;
};

struct Listing {
    QList<Window> windows; // bottom of the stack first
    std::optional<QString> active;
};

// A window's state after an action script.
struct WindowState {
    bool minimised = false;
    bool active = false;
};

// Reading the answers is all or nothing: a field of the wrong type, a window without an id or an
// error the script caught make the whole answer void.
std::optional<Listing> parseListing(const QByteArray &json);
// Nothing also when the script did not find the window.
std::optional<WindowState> parseWindowState(const QByteArray &json);

// Answers larger than this are refused unread: a listing of hundreds of windows stays far below.
constexpr qsizetype maxAnswerBytes = 4 * 1024 * 1024;

} // namespace KWinScript

// Runs generated scripts in the KWin on a bus and waits for their answers. Any thread may run a
// script; runs take turns (KWin cannot tell scripts loaded at once apart), and each blocks its
// caller until its answer or the bounded wait is over.
class KWinScriptRunner {
public:
    using Generator = std::function<QString(const KWinScript::Callback &)>;

    explicit KWinScriptRunner(QDBusConnection bus = QDBusConnection::sessionBus(),
                              std::chrono::milliseconds answerWait = std::chrono::seconds(2),
                              const QString &kwinService = QStringLiteral("org.kde.KWin"));
    ~KWinScriptRunner();
    KWinScriptRunner(const KWinScriptRunner &) = delete;
    KWinScriptRunner &operator=(const KWinScriptRunner &) = delete;

    // Whether a KWin is on the bus.
    bool isAvailable() const;
    // The JSON text the script made by generate sent back, or nothing (logged) when KWin is not
    // there, refused the script, or did not answer within the wait.
    std::optional<QByteArray> run(const Generator &generate) const;

private:
    class Receiver;
    struct Shared;

    QDBusConnection m_bus;
    std::chrono::milliseconds m_answerWait;
    QString m_kwinService;
    QString m_objectPath;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Receiver> m_receiver;
    std::unique_ptr<class QThread> m_thread;
};
