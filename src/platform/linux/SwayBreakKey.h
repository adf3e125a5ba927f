#pragma once
// Ctrl+Alt+B on sway, which gives no client a global key: a binding made over sway's IPC whose
// command does nothing ("nop" with a tag of ours), and a subscription to sway's binding events
// that tells when it ran. A press reaches this very process without a helper program and without
// the session bus, and a binding left behind by a crash does nothing when pressed. The binding
// goes away at release(), and at the latest when this object does.
#include "ports/GlobalHotKey.h"

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;
class QWidget;
class SwayIpc;

class SwayBreakKey final : public QObject, public GlobalHotKey {
    Q_OBJECT
public:
    // The key in sway's words, and the command it runs: the tag the binding events name it by.
    static constexpr auto combination = "Ctrl+Mod1+b";
    static constexpr auto command = "nop corvane-break";

    // Over socketPath ($SWAYSOCK when empty).
    explicit SwayBreakKey(const QString &socketPath = {}, QObject *parent = nullptr);
    ~SwayBreakKey() override;

    // False when sway cannot be reached or refuses the binding.
    bool claim(std::function<void()> onPress) override;
    void release() override;
    bool isClaimed() const override { return m_claimed; }

    // Raises window and asks sway to focus it: the quick panel after a press. sway gives the
    // focus a Wayland client asks for only to a window it can tell apart, so the window is
    // looked up among this process's own by its title, again for a moment while it is mapped.
    void activate(QWidget *window) const;

private:
    void readEvents();
    void dropSubscription();

    QString m_socketPath;
    std::unique_ptr<SwayIpc> m_events;
    QSocketNotifier *m_notifier = nullptr;
    std::function<void()> m_onPress;
    bool m_claimed = false;
};
