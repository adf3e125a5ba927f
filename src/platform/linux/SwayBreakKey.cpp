#include "platform/linux/SwayBreakKey.h"

#include "platform/linux/PlatformLogging.h"
#include "platform/linux/SwayIpc.h"
#include "platform/linux/SwayTree.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

namespace {

// The panel's focus request is made on the main thread: a short bound keeps a stuck sway from
// freezing it.
constexpr std::chrono::milliseconds panelTimeout{250};
constexpr int panelAttempts = 10;
constexpr std::chrono::milliseconds panelRetry{50};

QString bindCommand()
{
    return QStringLiteral("bindsym --no-warn %1 %2")
        .arg(QLatin1String(SwayBreakKey::combination), QLatin1String(SwayBreakKey::command));
}

// Whether a binding event says our binding ran.
bool isOurPress(const QByteArray &payload)
{
    const QJsonObject event = QJsonDocument::fromJson(payload).object();
    if (event.value(QLatin1String("change")).toString() != QLatin1String("run"))
        return false;
    const QJsonObject binding = event.value(QLatin1String("binding")).toObject();
    return binding.value(QLatin1String("command")).toString() == QLatin1String(SwayBreakKey::command);
}

// Focuses the one window of this process titled title; false while sway does not list it yet.
bool focusOwnWindow(const QString &socketPath, const QString &title)
{
    SwayIpc ipc(socketPath, panelTimeout);
    const SwayTree tree(ipc.tree());
    const qint64 self = QCoreApplication::applicationPid();
    for (const SwayTree::Window &window : tree.windows()) {
        if (window.pid != self || window.title != title)
            continue;
        if (!window.focused)
            ipc.runCommand(QStringLiteral("[con_id=%1] focus").arg(window.conId));
        return true;
    }
    return false;
}

void focusWhenListed(const QString &socketPath, const QPointer<QWidget> &window, int attemptsLeft)
{
    if (!window || !window->isVisible())
        return;
    try {
        if (focusOwnWindow(socketPath, window->windowTitle()))
            return;
    } catch (const SwayIpcError &error) {
        qCInfo(lcPlatform) << "sway did not focus the quick panel:" << error.description();
        return;
    }
    if (attemptsLeft > 1)
        QTimer::singleShot(panelRetry, window, [socketPath, window, attemptsLeft] {
            focusWhenListed(socketPath, window, attemptsLeft - 1);
        });
}

} // namespace

SwayBreakKey::SwayBreakKey(const QString &socketPath, QObject *parent)
    : QObject(parent), m_socketPath(socketPath.isEmpty() ? SwayIpc::sessionSocket() : socketPath)
{
}

SwayBreakKey::~SwayBreakKey()
{
    release();
}

bool SwayBreakKey::claim(std::function<void()> onPress)
{
    if (m_claimed)
        return true;
    if (m_socketPath.isEmpty())
        return false;
    try {
        // Subscribed before the binding exists, so no press falls between the two.
        auto events = std::make_unique<SwayIpc>(m_socketPath);
        const QJsonDocument subscribed =
            events->requestJson(SwayIpc::Message::subscribe, QByteArrayLiteral("[\"binding\"]"));
        if (!subscribed.object().value(QLatin1String("success")).toBool())
            throw SwayIpcError(QStringLiteral("sway refused to report its key bindings."));
        SwayIpc(m_socketPath).runCommand(bindCommand());
        m_events = std::move(events);
    } catch (const SwayIpcError &error) {
        qCInfo(lcPlatform) << "Ctrl+Alt+B could not be bound in sway:" << error.description();
        return false;
    }
    m_onPress = std::move(onPress);
    m_notifier = new QSocketNotifier(m_events->descriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SwayBreakKey::readEvents);
    m_claimed = true;
    // Events that came with the subscription's answer are already read.
    QMetaObject::invokeMethod(this, &SwayBreakKey::readEvents, Qt::QueuedConnection);
    return true;
}

void SwayBreakKey::readEvents()
{
    if (!m_events)
        return;
    int presses = 0;
    bool open = true;
    try {
        open = m_events->readAvailable();
        while (std::optional<SwayIpc::Frame> frame = m_events->takeFrame()) {
            if (frame->type == SwayIpc::bindingEvent && isOurPress(frame->payload))
                ++presses;
        }
    } catch (const SwayIpcError &error) {
        qCWarning(lcPlatform) << "sway's binding events stopped:" << error.description();
        open = false;
    }
    if (!open) {
        // sway went away (or spoke garbage): the binding is gone with it or cannot be trusted.
        qCWarning(lcPlatform) << "Ctrl+Alt+B was lost: sway closed its IPC connection";
        dropSubscription();
        m_claimed = false;
        m_onPress = nullptr;
    }
    // After the events are read: the action may open windows and spin nested event loops.
    for (int press = 0; press < presses; ++press) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_claimed && m_onPress)
                    m_onPress();
            },
            Qt::QueuedConnection);
    }
}

void SwayBreakKey::dropSubscription()
{
    delete m_notifier;
    m_notifier = nullptr;
    m_events.reset();
}

void SwayBreakKey::release()
{
    if (m_claimed) {
        try {
            SwayIpc(m_socketPath).runCommand(QStringLiteral("unbindsym %1").arg(QLatin1String(combination)));
        } catch (const SwayIpcError &error) {
            qCInfo(lcPlatform) << "Ctrl+Alt+B could not be unbound in sway:" << error.description();
        }
    }
    dropSubscription();
    m_claimed = false;
    m_onPress = nullptr;
}

void SwayBreakKey::activate(QWidget *window) const
{
    window->raise();
    window->activateWindow();
    if (!m_socketPath.isEmpty())
        focusWhenListed(m_socketPath, QPointer<QWidget>(window), panelAttempts);
}
