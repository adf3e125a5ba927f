/*
 * Builds small KWin JavaScript programs that list, minimise, restore or activate windows, and
 * reads back the JSON they send. Each script is a request line carrying the inputs as one JSON
 * literal, followed by the shared prelude, one body and the epilogue. KWinScriptRunner::run writes
 * the script to a temporary file readable only by its owner and records the token in Shared. It
 * then loads and runs the script through KWin's Scripting interface and waits until the Receiver
 * thread stores the answer or the deadline passes. Finally it unloads the script and drops the
 * token. The parse functions reject a whole answer if any field is malformed.
 */
#include "platform/linux/KWinScripting.h"

#include "platform/linux/PlatformLogging.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QUuid>
#include <QWaitCondition>

#include <atomic>
#include <cmath>
#include <optional>
#include <unistd.h>

namespace KWinScript {

namespace {

// requestLiteral checks for this exact prefix, so the two must stay in step.
const QString requestPrefix = QStringLiteral("var request = ");

// The outside values a script gets, as one JSON literal. JSON text is a JavaScript expression once
// the two line separators are escaped; everything outside ASCII (and the characters an HTML-minded
// reader might trip on) is escaped too, so the literal is plain ASCII whatever the values hold.
QString requestLine(const QJsonObject &request)
{
    const QString json = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    QString literal;
    literal.reserve(json.size() + 16);
    for (const QChar c : json) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7f && u != '<' && u != '>' && u != '&')
            literal.append(c);
        else
            literal.append(QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0')));
    }
    // requestLiteral relies on this ending: the first newline of the script must come right after
    // a semicolon.
    return requestPrefix + literal + QStringLiteral(";\n");
}

QJsonObject callbackObject(const Callback &callback)
{
    // Inserted as request.callback, where reply() in the prelude reads all five fields.
    return {{QStringLiteral("service"), callback.service},
            {QStringLiteral("path"), callback.path},
            {QStringLiteral("interface"), callback.interface},
            {QStringLiteral("method"), callback.method},
            {QStringLiteral("token"), callback.token}};
}

// What every script shares: the answer call, the Plasma 5/6 renames, finding a window by id.
// Anything the script throws is answered as an error rather than left to the timeout.
const char *const prelude = R"js((function () {
    function reply(answer) {
        var c = request.callback;
        callDBus(c.service, c.path, c.interface, c.method, c.token, JSON.stringify(answer));
    }
    function allWindows() {
        return workspace.windowList ? workspace.windowList() : workspace.clientList();
    }
    function activeWindow() {
        return workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;
    }
    function setActiveWindow(w) {
        if (workspace.activeWindow !== undefined)
            workspace.activeWindow = w;
        else
            workspace.activeClient = w;
    }
    function idOf(w) {
        return String(w.internalId);
    }
    function isActive(w) {
        var a = activeWindow();
        return !!a && idOf(a) === idOf(w);
    }
    function isX11(w) {
        if (typeof w.x11 === "boolean")
            return w.x11;
        if (typeof w.wayland === "boolean")
            return !w.wayland;
        return /X11Window|XwaylandWindow/.test(String(w));
    }
    function find(id) {
        var ws = allWindows();
        for (var i = 0; i < ws.length; ++i) {
            if (idOf(ws[i]) === id)
                return ws[i];
        }
        return null;
    }
    function stateOf(w) {
        return {found: true, minimized: !!w.minimized, active: isActive(w)};
    }
    try {
)js";

// Closes the try block left open at the end of the prelude, and the wrapping function.
// answerObject turns the {error: …} answer into nothing.
const char *const epilogue = R"js(    } catch (e) {
        reply({error: String(e)});
    }
})();
)js";

// Keeps only managed, live, ordinary windows and sorts them by stackingOrder, a missing value
// counting as 0, so the bottom window comes first. Each window becomes the object parseWindow
// expects, with every text field forced to a string.
const char *const listBody = R"js(        var ws = allWindows().filter(function (w) {
            return w.managed !== false && w.deleted !== true && w.specialWindow !== true && w.popupWindow !== true;
        });
        ws.sort(function (a, b) { return (a.stackingOrder || 0) - (b.stackingOrder || 0); });
        var windows = ws.map(function (w) {
            return {id: idOf(w), pid: w.pid, resourceName: String(w.resourceName),
                    resourceClass: String(w.resourceClass), caption: String(w.caption),
                    minimized: !!w.minimized, xwayland: isX11(w)};
        });
        var a = activeWindow();
        reply({windows: windows, active: a ? idOf(a) : null});
)js";

// request.window and request.minimized come from the request line. An unknown id answers {found:
// false}, which parseWindowState turns into nothing.
const char *const minimiseBody = R"js(        var w = find(request.window);
        if (!w) {
            reply({found: false});
            return;
        }
        if (request.minimized) {
            w.minimized = true;
        } else {
            // Unminimising may hand the focus over; the window that had it keeps it.
            var before = activeWindow();
            w.minimized = false;
            if (before && !isActive(before))
                setActiveWindow(before);
        }
        reply(stateOf(w));
)js";

// Activation is tried directly first. If the window is not yet active, the script stays loaded
// with a handler on windowActivated (clientActivated on Plasma 5). The answered flag keeps it to
// one reply.
const char *const activateBody = R"js(        var w = find(request.window);
        if (!w) {
            reply({found: false});
            return;
        }
        if (w.minimized)
            w.minimized = false;
        setActiveWindow(w);
        if (isActive(w)) {
            reply(stateOf(w));
            return;
        }
        // An X11 window becomes active only once XWayland has passed the focus on: answer then
        // (or never, and the caller's wait runs out).
        var activated = workspace.windowActivated || workspace.clientActivated;
        var answered = false;
        activated.connect(function (a) {
            if (!answered && a && idOf(a) === idOf(w)) {
                answered = true;
                reply(stateOf(w));
            }
        });
)js";

// request is taken by value, so the callback can be added without changing the caller's object.
QString script(QJsonObject request, const Callback &callback, const char *body)
{
    request.insert(QStringLiteral("callback"), callbackObject(callback));
    // The prelude ends inside an open try block, so body must be plain statements that fit inside
    // it.
    return requestLine(request) + QLatin1String(prelude) + QLatin1String(body) + QLatin1String(epilogue);
}

std::optional<QJsonObject> answerObject(const QByteArray &json)
{
    // The size is checked before parsing. The Receiver stores an oversized answer as an empty
    // array, which also fails to parse here.
    if (json.size() > maxAnswerBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject object = document.object();
    // A script that threw answers {error: …}. That is logged and treated like no answer at all.
    if (object.contains(QStringLiteral("error"))) {
        qCWarning(lcPlatform) << "KWin script failed:" << object.value(QStringLiteral("error")).toVariant().toString();
        return std::nullopt;
    }
    return object;
}

// A string member, or nothing when it is missing or not a string.
std::optional<QString> stringMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<Window> parseWindow(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = stringMember(object, QStringLiteral("id"));
    const auto resourceName = stringMember(object, QStringLiteral("resourceName"));
    const auto resourceClass = stringMember(object, QStringLiteral("resourceClass"));
    const auto caption = stringMember(object, QStringLiteral("caption"));
    const auto minimised = boolMember(object, QStringLiteral("minimized"));
    const auto xwayland = boolMember(object, QStringLiteral("xwayland"));
    // Every field is required with its exact JSON type. An empty id is refused as well, because
    // later scripts find windows by it.
    if (!id || id->isEmpty() || !resourceName || !resourceClass || !caption || !minimised || !xwayland)
        return std::nullopt;
    // pid starts empty, and applicationObjectPath stays empty because the listing script does not
    // report it.
    Window window{*id, std::nullopt, *resourceName, *resourceClass, *caption, *minimised, *xwayland, {}};
    // KWin says 0 (or nothing) for a window whose process it does not know.
    const QJsonValue pid = object.value(QStringLiteral("pid"));
    // JSON numbers arrive as doubles. A fraction, a negative value or anything above 4194304 voids
    // the window; 0 leaves pid empty. Example: 1234 gives pid 1234, while 12.5 voids the window
    // and so the whole listing.
    if (pid.isDouble()) {
        const double number = pid.toDouble();
        if (number != std::floor(number) || number < 0 || number > 4194304)
            return std::nullopt;
        if (number > 0)
            window.pid = qint64(number);
    } else if (!pid.isNull() && !pid.isUndefined()) {
        // A pid of any other JSON type voids the window. Null or a missing pid only means the
        // process is unknown.
        return std::nullopt;
    }
    return window;
}

} // namespace

QString listWindows(const Callback &callback)
{
    // The list script reads nothing from the request except the callback.
    return script({}, callback, listBody);
}

QString setMinimised(const Callback &callback, const QString &window, bool minimised)
{
    // The key is spelled minimized to match request.minimized in minimiseBody.
    return script({{QStringLiteral("window"), window}, {QStringLiteral("minimized"), minimised}}, callback,
                  minimiseBody);
}

QString activate(const Callback &callback, const QString &window)
{
    return script({{QStringLiteral("window"), window}}, callback, activateBody);
}

std::optional<QByteArray> requestLiteral(const QString &script)
{
    // requestLine escapes every control character, so the first newline is the one it appended
    // after the literal.
    const qsizetype end = script.indexOf(QLatin1Char('\n'));
    if (end < 0 || !script.startsWith(requestPrefix) || script.at(end - 1) != QLatin1Char(';'))
        return std::nullopt;
    // Returns the text between the prefix and the semicolon. For example, var request = {"a":1};\n
    // yields {"a":1}.
    return script.mid(requestPrefix.size(), end - 1 - requestPrefix.size()).toUtf8();
}

std::optional<Listing> parseListing(const QByteArray &json)
{
    const auto object = answerObject(json);
    if (!object)
        return std::nullopt;
    const QJsonValue windows = object->value(QStringLiteral("windows"));
    if (!windows.isArray())
        return std::nullopt;
    Listing listing;
    // A single bad window voids the whole listing instead of being skipped.
    for (const QJsonValue &value : windows.toArray()) {
        const auto window = parseWindow(value);
        if (!window)
            return std::nullopt;
        listing.windows.append(*window);
    }
    const QJsonValue active = object->value(QStringLiteral("active"));
    // active is kept only when that id is also in the filtered list. Null means there is no active
    // window, and any other type voids the answer.
    if (active.isString()) {
        // A panel or another window left out of the list is no window of ours to be in front.
        const QString id = active.toString();
        for (const Window &window : std::as_const(listing.windows)) {
            if (window.id == id)
                listing.active = id;
        }
    } else if (!active.isNull()) {
        return std::nullopt;
    }
    return listing;
}

std::optional<WindowState> parseWindowState(const QByteArray &json)
{
    const auto object = answerObject(json);
    if (!object)
        return std::nullopt;
    const auto found = boolMember(*object, QStringLiteral("found"));
    // found:false (the window is gone) and a missing found both give nothing.
    if (!found || !*found)
        return std::nullopt;
    const auto minimised = boolMember(*object, QStringLiteral("minimized"));
    const auto active = boolMember(*object, QStringLiteral("active"));
    if (!minimised || !active)
        return std::nullopt;
    return WindowState{*minimised, *active};
}

} // namespace KWinScript

namespace {
// Must match Receiver's Q_CLASSINFO interface, because scripts call answer on this interface name.
const QString answerInterface = QStringLiteral("app.corvane.Corvane.KWinAnswer");
// fetch_add hands out 0, 1, 2 …, so each runner in the process registers its own path
// (…KWinAnswer0, …KWinAnswer1).
std::atomic<int> runnerCount{0};
} // namespace

// The requests waiting for an answer, shared by the callers' threads and the receiver's.
struct KWinScriptRunner::Shared {
    struct Pending {
        QString kwinOwner; // the unique name that alone may answer
        // Set by the Receiver at most once, and stays empty until an answer arrives.
        std::optional<QByteArray> answer;
    };
    // Guards pending, and is also the mutex that answered waits with.
    QMutex mutex;
    QWaitCondition answered;
    // Keyed by request token. run inserts the token before loading the script and removes it after
    // waiting, so answers outside that span are dropped.
    QHash<QString, Pending> pending;
};

// Takes the scripts' calls on a thread of its own, so that an answer arrives even while the thread
// that asked (the main one included) is blocked waiting for it.
class KWinScriptRunner::Receiver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.corvane.Corvane.KWinAnswer")
public:
    explicit Receiver(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

public Q_SLOTS:
    Q_SCRIPTABLE void answer(const QString &token, const QString &json)
    {
        // message() is valid only inside a call delivered over D-Bus. The sender's unique name is
        // compared with the KWin owner recorded when the request began.
        const QString sender = message().service();
        QMutexLocker lock(&m_shared->mutex);
        const auto it = m_shared->pending.find(token);
        if (it == m_shared->pending.end()) {
            qCDebug(lcPlatform) << "KWin answer for no waiting request from" << sender;
            return;
        }
        if (sender != it->kwinOwner) {
            qCWarning(lcPlatform) << "Ignored a KWin script answer sent by" << sender << "which is not KWin";
            return;
        }
        // Only the first answer counts; a duplicate leaves it unchanged.
        if (it->answer)
            return;
        // An oversized answer is stored as an empty array, so the waiter still wakes at once and
        // parsing then fails.
        it->answer = json.size() > KWinScript::maxAnswerBytes ? QByteArray() : json.toUtf8();
        // Wakes the waiter in run, which rechecks its own token's entry.
        m_shared->answered.wakeAll();
    }

private:
    std::shared_ptr<Shared> m_shared;
};

KWinScriptRunner::KWinScriptRunner(QDBusConnection bus, std::chrono::milliseconds answerWait,
                                   const QString &kwinService)
    : m_bus(std::move(bus)), m_answerWait(answerWait), m_kwinService(kwinService),
      m_objectPath(QStringLiteral("/app/corvane/Corvane/KWinAnswer%1").arg(runnerCount.fetch_add(1))),
      m_shared(std::make_shared<Shared>()), m_receiver(std::make_unique<Receiver>(m_shared)),
      m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("KWin answers"));
    // The Receiver lives on its own thread so that answer can run while run() blocks its caller.
    m_receiver->moveToThread(m_thread.get());
    m_thread->start();
    // Only Q_SCRIPTABLE slots, here answer, are exported. A failure is only logged; later scripts
    // then reach no receiver and their runs wait out the deadline.
    if (!m_bus.registerObject(m_objectPath, m_receiver.get(), QDBusConnection::ExportScriptableSlots))
        qCWarning(lcPlatform) << "Cannot take KWin answers at" << m_objectPath << m_bus.lastError().message();
}

KWinScriptRunner::~KWinScriptRunner()
{
    // Unregisters first so that no new call reaches the Receiver, then stops and joins its thread.
    m_bus.unregisterObject(m_objectPath);
    m_thread->quit();
    m_thread->wait();
}

bool KWinScriptRunner::isAvailable() const
{
    // A blocking query to the bus daemon asking whether the KWin name currently has an owner.
    return m_bus.isConnected() && m_bus.interface() && m_bus.interface()->isServiceRegistered(m_kwinService).value();
}

std::optional<QByteArray> KWinScriptRunner::run(const Generator &generate) const
{
    // One script at a time in the whole process: KWin 5 gives a new script the number of scripts
    // loaded, so two loaded at once from here could be handed the same object path.
    static QMutex oneAtATime;
    QMutexLocker serial(&oneAtATime);
    // One deadline covers every call below and the wait for the answer, so a run takes about
    // answerWait plus the unload at most.
    const QDeadlineTimer deadline(m_answerWait);
    const auto callWithin = [&](const QString &path, const QString &interface, const QString &method,
                                const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(m_kwinService, path, interface, method);
        message.setArguments(arguments);
        message.setAutoStartService(false);
        // Each call gets whatever is left of the deadline, but at least 1 ms, so an expired
        // deadline still gives a short positive timeout rather than 0.
        return m_bus.call(message, QDBus::Block, int(qMax<qint64>(1, deadline.remainingTime())));
    };

    if (!m_bus.isConnected() || !m_bus.interface()) {
        qCWarning(lcPlatform) << "KWin scripting: no session bus";
        return std::nullopt;
    }
    // The unique name that owns KWin's service right now. Only answers sent from this name are
    // accepted later.
    const QString owner = m_bus.interface()->serviceOwner(m_kwinService).value();
    if (owner.isEmpty()) {
        qCWarning(lcPlatform) << "KWin scripting: KWin is not on the session bus";
        return std::nullopt;
    }

    // A fresh UUID matches the answer to this run and also makes the plugin name unique.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString script =
        generate({m_bus.baseService(), m_objectPath, answerInterface, QStringLiteral("answer"), token});

    // KWin reads the script from a file; only KWin's user may read it, and it goes away with the
    // run. That is this user, unless root drives another user's session: then the file is handed
    // to KWin's user in the shared temporary folder, as root's own folder is closed to them.
    std::optional<uint> kwinUser;
    // The file is handed over only when this process runs as root and KWin's owner has a non-root
    // uid.
    if (::geteuid() == 0) {
        if (const QDBusReply<uint> uid = m_bus.interface()->serviceUid(owner); uid.isValid() && uid.value() != 0)
            kwinUser = uid.value();
    }
    QString folder = kwinUser ? QString() : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An empty runtime location also falls back to the system temporary folder.
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QTemporaryFile file(folder + QStringLiteral("/corvane-kwin-XXXXXX.js"));
    // Permissions are narrowed before anything is written. fchown with gid -1 changes only the
    // owner. Any failing step stops the run before KWin is involved.
    if (!file.open() || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        (kwinUser && ::fchown(file.handle(), uid_t(*kwinUser), gid_t(-1)) != 0) || file.write(script.toUtf8()) < 0 ||
        !file.flush()) {
        qCWarning(lcPlatform) << "KWin scripting: cannot write the script:" << file.errorString();
        return std::nullopt;
    }

    {
        QMutexLocker lock(&m_shared->mutex);
        // Recorded before loadScript, so an answer that comes back quickly is not dropped as
        // unknown.
        m_shared->pending.insert(token, {owner, std::nullopt});
    }
    // Unique per run, and it is the name unloadScript uses to find the script.
    const QString pluginName = QStringLiteral("corvane-") + token;
    std::optional<QByteArray> answer;
    const QDBusMessage loaded = callWithin(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                                           QStringLiteral("loadScript"), {file.fileName(), pluginName});
    const QVariant id = loaded.arguments().value(0);
    // loadScript answers with an int script id. A negative id or a value of another type counts as
    // a refusal.
    if (loaded.type() != QDBusMessage::ReplyMessage || id.metaType().id() != QMetaType::Int || id.toInt() < 0) {
        qCWarning(lcPlatform) << "KWin refused the script:"
                              << (loaded.type() == QDBusMessage::ErrorMessage ? loaded.errorMessage()
                                                                              : QStringLiteral("no script id"));
    } else {
        // Plasma 6 names the script object /Scripting/Script<id>, Plasma 5 /<id>.
        const QString script6 = QStringLiteral("/Scripting/Script%1").arg(id.toInt());
        const QString script5 = QStringLiteral("/%1").arg(id.toInt());
        // Tries the Plasma 6 path first; any error reply falls back to the Plasma 5 path.
        QDBusMessage ran = callWithin(script6, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {});
        if (ran.type() != QDBusMessage::ReplyMessage)
            ran = callWithin(script5, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {});
        if (ran.type() != QDBusMessage::ReplyMessage) {
            qCWarning(lcPlatform) << "KWin did not run the script:" << ran.errorMessage();
        } else {
            QMutexLocker lock(&m_shared->mutex);
            // The loop copes with spurious wakeups. wait releases the mutex while sleeping, so the
            // Receiver can store the answer.
            while (!m_shared->pending.value(token).answer && !deadline.hasExpired())
                m_shared->answered.wait(&m_shared->mutex, deadline);
            // Copied under the lock; it is still empty if the deadline passed first.
            answer = m_shared->pending.value(token).answer;
            if (!answer)
                qCWarning(lcPlatform) << "KWin script gave no answer within" << m_answerWait.count() << "ms";
        }
        // Waited for: KWin 5 numbers a script by the count of scripts loaded, so the next load must
        // come after this one is gone.
        QDBusMessage unload =
            QDBusMessage::createMethodCall(m_kwinService, QStringLiteral("/Scripting"),
                                           QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"));
        unload.setArguments({pluginName});
        unload.setAutoStartService(false);
        // Gets its own timeout of at most 500 ms, because the deadline may already be spent. It
        // runs after every successful load, whether or not the script ran or answered.
        m_bus.call(unload, QDBus::Block, int(qMin<qint64>(m_answerWait.count(), 500)));
    }
    QMutexLocker lock(&m_shared->mutex);
    // After this, a late answer is logged as one for no waiting request. The QTemporaryFile
    // deletes the script file when run returns.
    m_shared->pending.remove(token);
    return answer;
}

#include "KWinScripting.moc"
