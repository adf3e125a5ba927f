#include "store/ShelfItems.h"

namespace AddItemKinds {

QList<AddItemKind> allCases()
{
    return {AddItemKind::folder, AddItemKind::link, AddItemKind::command, AddItemKind::document};
}

QString rawValue(AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
        return QStringLiteral("folder");
    case AddItemKind::link:
        return QStringLiteral("link");
    case AddItemKind::command:
        return QStringLiteral("command");
    case AddItemKind::document:
        return QStringLiteral("document");
    }
    return {};
}

QString title(AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
        return QStringLiteral("Folder");
    case AddItemKind::link:
        return QStringLiteral("Browser Tab");
    case AddItemKind::command:
        return QStringLiteral("Command");
    case AddItemKind::document:
        return QStringLiteral("Document");
    }
    return {};
}

QString symbol(AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
        return QStringLiteral("folder.fill");
    case AddItemKind::link:
        return QStringLiteral("safari.fill");
    case AddItemKind::command:
        return QStringLiteral("terminal.fill");
    case AddItemKind::document:
        return QStringLiteral("doc.fill");
    }
    return {};
}

QString valueLabel(AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
    case AddItemKind::document:
        return QStringLiteral("Path");
    case AddItemKind::link:
        return QStringLiteral("URL");
    case AddItemKind::command:
        return QStringLiteral("Command");
    }
    return {};
}

} // namespace AddItemKinds
