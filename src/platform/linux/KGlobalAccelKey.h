#pragma once
// Ctrl+Alt+B on a Plasma desktop: registered with KDE's global shortcut service (kglobalaccel, part
// of KWin on Plasma 5.27 Wayland) over plain D-Bus. The service answers with the shortcut it
// actually gave the action; anything else than Ctrl+Alt+B means another action holds the key.
// Presses arrive on the thread this object lives in (make it on the main thread).
#include "ports/GlobalHotKey.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

class KGlobalAccelKey final : public QObject, public GlobalHotKey {
    Q_OBJECT
public:
    static const QString component; // "app.corvane.Corvane"
    static const QString action;    // "break"
    static const QString friendlyComponent;
    static const QString friendlyAction;

    explicit KGlobalAccelKey(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~KGlobalAccelKey() override;

    bool claim(std::function<void()> onPress) override;
    void release() override;
    bool isClaimed() const override { return m_claimed; }

    // Ctrl+Alt+B as kglobalaccel counts keys (Qt's modifiers and key code in one int).
    static int keyCode();
    // The four names kglobalaccel knows the action by.
    static QStringList actionId();

private Q_SLOTS:
    void pressed(const QString &componentUnique, const QString &actionUnique, qlonglong timestamp);

private:
    QDBusConnection m_bus;
    QString m_componentPath;
    bool m_claimed = false;
    std::function<void()> m_onPress;
};
