/*
 * Turns the GET_TREE JSON into a flat list of windows. The constructor walks the tree depth first
 * on a stack of Pending entries, each carrying the workspace name and floating flag inherited from
 * its ancestors. Each view found becomes one Window, the first of any repeated container id kept,
 * and a sort then puts the list in stacking order. find() and focused() scan that sorted list.
 */
#include "platform/linux/SwayTree.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A JSON number that is a whole positive number a container id or pid can be.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    // The !(…) form also rejects NaN, for which every comparison is false; above 2^53 a double no
    // longer holds every whole number. 2.5, 0 and -3 give none, 42.0 gives 42.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= 1 && number <= 9007199254740992.0) || std::floor(number) != number)
        return std::nullopt;
    return qint64(number);
}

// A field of another type reads as "", the same as a missing one.
QString text(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// A view: a leaf container that shows a program's surface. Split containers, workspaces and
// outputs carry none of these fields.
bool isView(const QJsonObject &node)
{
    const QString type = text(node, QLatin1String("type"));
    if (type != QLatin1String("con") && type != QLatin1String("floating_con"))
        return false;
    return node.value(QLatin1String("pid")).isDouble() || node.value(QLatin1String("app_id")).isString() ||
           node.value(QLatin1String("window_properties")).isObject();
}

} // namespace

SwayTree::SwayTree(const QJsonObject &root)
{
    struct Pending {
        QJsonObject node;
        QString workspace;
        bool floating;
    };
    std::vector<Pending> pending{{root, {}, false}};
    QSet<qint64> seen;
    while (!pending.empty()) {
        Pending current = std::move(pending.back());
        pending.pop_back();
        const QJsonObject &node = current.node;
        if (text(node, QLatin1String("type")) == QLatin1String("workspace"))
            current.workspace = text(node, QLatin1String("name"));

        if (isView(node)) {
            const std::optional<qint64> id = wholeNumber(node.value(QLatin1String("id")));
            // A view without a usable id is skipped; a repeated id keeps the window found first in
            // walk order.
            if (id && !seen.contains(*id)) {
                seen.insert(*id);
                Window window;
                window.conId = *id;
                window.pid = wholeNumber(node.value(QLatin1String("pid")));
                window.title = text(node, QLatin1String("name"));
                window.workspace = current.workspace;
                window.xwayland = text(node, QLatin1String("shell")) == QLatin1String("xwayland");
                window.focused = node.value(QLatin1String("focused")).toBool(false);
                // Anything reached through a floating_nodes entry stays floating, however deeply
                // it is nested under split containers.
                window.floating =
                    current.floating || text(node, QLatin1String("type")) == QLatin1String("floating_con");
                window.parked = current.workspace == QLatin1String(scratchpad);
                window.appId = text(node, QLatin1String("app_id"));
                const QJsonObject properties = node.value(QLatin1String("window_properties")).toObject();
                window.xClass = text(properties, QLatin1String("class"));
                window.xInstance = text(properties, QLatin1String("instance"));
                m_windows.append(window);
            }
            continue; // a view has no windows under it
        }

        // Pushed in reverse, so the walk takes the children in the tree's order, tiled first.
        const QJsonArray floating = node.value(QLatin1String("floating_nodes")).toArray();
        for (qsizetype index = floating.size() - 1; index >= 0; --index) {
            if (floating.at(index).isObject())
                pending.push_back(Pending{floating.at(index).toObject(), current.workspace, true});
        }
        const QJsonArray tiled = node.value(QLatin1String("nodes")).toArray();
        for (qsizetype index = tiled.size() - 1; index >= 0; --index) {
            if (tiled.at(index).isObject())
                pending.push_back(Pending{tiled.at(index).toObject(), current.workspace, current.floating});
        }
    }

    // Unfocused windows come first, ascending by container id, and focused ones last: focused 7
    // with 3 and 12 orders as 3, 12, 7.
    std::stable_sort(m_windows.begin(), m_windows.end(), [](const Window &a, const Window &b) {
        if (a.focused != b.focused)
            return b.focused;
        return a.conId < b.conId;
    });
}

// The pointer points into m_windows and holds only while this SwayTree lives.
const SwayTree::Window *SwayTree::find(qint64 conId) const
{
    for (const Window &window : m_windows) {
        if (window.conId == conId)
            return &window;
    }
    return nullptr;
}

// Answers the first focused window in list order; the sort keeps focused windows at the end.
const SwayTree::Window *SwayTree::focused() const
{
    for (const Window &window : m_windows) {
        if (window.focused)
            return &window;
    }
    return nullptr;
}
