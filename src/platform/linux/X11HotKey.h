#pragma once
// Ctrl+Alt+B for the whole X11 session: a passive grab on the root window for every combination
// of the lock modifiers (Caps, Num, Scroll), made on Qt's own connection so presses arrive through
// Qt's event loop. A grab another client already holds fails with BadAccess: the key is then
// unavailable. The grab follows keyboard mapping changes and is released when this goes away.
#include "ports/GlobalHotKey.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;
struct _XCBKeySymbols; // xcb_key_symbols_t
class QWidget;

class X11HotKey final : public QObject, public QAbstractNativeEventFilter, public GlobalHotKey {
    Q_OBJECT
public:
    // The key symbol and modifiers of the combination; Ctrl+Alt+B unless a test asks for another.
    explicit X11HotKey(std::uint32_t keysym = 0x62 /* b */, QObject *parent = nullptr);
    ~X11HotKey() override;

    bool claim(std::function<void()> onPress) override;
    void release() override;
    bool isClaimed() const override { return m_claimed; }

    // Server time of the last press, for focus requests that must look like answers to it.
    std::uint32_t lastPressTime() const { return m_lastPressTime; }
    // Asks the window manager to activate window as the answer to the last press (or now).
    void activate(QWidget *window) const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Masks {
        std::uint16_t alt = 0;
        std::uint16_t numLock = 0;
        std::uint16_t scrollLock = 0;
    };
    Masks readMasks() const;
    QList<std::uint16_t> lockCombinations() const;
    bool grabAll();
    void ungrabAll();
    bool isOurPress(std::uint8_t keycode, std::uint16_t state) const;

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    _XCBKeySymbols *m_symbols = nullptr;
    std::uint32_t m_keysym;
    Masks m_masks;
    QList<std::uint8_t> m_keycodes;
    bool m_claimed = false;
    bool m_filtering = false;
    std::function<void()> m_onPress;
    std::uint32_t m_lastPressTime = 0;
};
