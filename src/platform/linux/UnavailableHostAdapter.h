#pragma once
#include "windows/HostAdapter.h"

// A role with no program on this desktop (Firefox not installed). Nothing runs, so every
// recorded window is gone, and an open is refused so the driver hands the page to the system
// browser instead.
class UnavailableHostAdapter final : public HostAdapter {
public:
    OpenedWindow open(const QStringList &) override { throw HostFailure::refused(); }
    SessionWindows::Change adjust(const AdjustRequest &) override { return SessionWindows::Change::missing; }
    bool isRunning() const override { return false; }
    std::optional<Timestamp> processStart() const override { return std::nullopt; }
};
