#pragma once
// One system-wide key combination (Ctrl+Alt+B) claimed for the break-or-return action.
#include <functional>

class GlobalHotKey {
public:
    virtual ~GlobalHotKey() = default;

    // Claims the key; presses then call onPress on the main thread. True when it is claimed (or
    // already was); false when another program holds it or keys cannot be claimed here.
    virtual bool claim(std::function<void()> onPress) = 0;
    // Gives the key back; nothing when it is not claimed.
    virtual void release() = 0;
    virtual bool isClaimed() const = 0;
};
