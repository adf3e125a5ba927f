#pragma once
// What a browser's session says is open, in the one form the Chromium and Firefox readers both
// give it. Header-only: the readers are also built on their own.
#include "windows/HostAdapter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace BrowserTabs {

struct Tab {
    QString url;
    QString title; // "" when the session has none

    friend bool operator==(const Tab &, const Tab &) = default;
};

// Each window's tabs in their order, and which window the user worked in last.
struct Windows {
    QList<QList<Tab>> windows;
    std::optional<qsizetype> front; // index into windows

    // The front window's tabs alone, or every window's in window order.
    QList<Tab> shown(WindowReach reach) const
    {
        if (reach == WindowReach::front)
            return front && *front >= 0 && *front < windows.size() ? windows.at(*front) : QList<Tab>();
        QList<Tab> all;
        for (const QList<Tab> &tabs : windows)
            all += tabs;
        return all;
    }
};

// The tabs given, for capture; a tab without a title takes one from titles (by address), else
// shows its address.
inline std::vector<CapturedTab> capturedTabs(const QList<Tab> &tabs, const QHash<QString, QString> &titles = {})
{
    std::vector<CapturedTab> captured;
    captured.reserve(tabs.size());
    for (const Tab &tab : tabs) {
        QString title = tab.title;
        if (title.isEmpty())
            title = titles.value(tab.url);
        if (title.isEmpty())
            title = tab.url;
        captured.push_back(CapturedTab{title, tab.url});
    }
    return captured;
}

} // namespace BrowserTabs
