#pragma once
// The windows in sway's window tree (GET_TREE): the views, tiled, floating, or hidden in the
// scratchpad, which is where sway keeps what is parked. A tree from a broken or hostile peer
// (wrong types, missing fields, deep nesting) yields the windows it does describe, never a crash:
// the walk keeps its own stack instead of recursing.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class SwayTree {
public:
    struct Window {
        qint64 conId = 0;
        std::optional<qint64> pid;
        QString appId;  // a Wayland program's app id; "" for an X11 one
        QString xClass; // an X11 program's WM_CLASS class and instance; "" for a Wayland one
        QString xInstance;
        QString title;
        QString workspace; // the name of the workspace it is on ("__i3_scratch" when parked)
        bool xwayland = false;
        bool focused = false;
        bool floating = false;
        bool parked = false; // hidden in the scratchpad

        friend bool operator==(const Window &, const Window &) = default;
    };

    // The scratchpad's workspace: a window under it is hidden.
    static constexpr auto scratchpad = "__i3_scratch";

    SwayTree() = default;
    explicit SwayTree(const QJsonObject &root);

    // sway tells no stacking order. From the bottom to the top: in the order the windows were
    // made (sway numbers containers as it makes them, and a window keeps its number through the
    // scratchpad and back, where its place in the tree does not), with the focused one on top.
    const QList<Window> &windows() const { return m_windows; }
    const Window *find(qint64 conId) const;
    // The window with the keyboard focus; none when a workspace itself has it (an empty one).
    const Window *focused() const;

private:
    QList<Window> m_windows;
};
