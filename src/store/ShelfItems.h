#pragma once
// The kinds of item a user adds to a shelf by hand.
#include <QList>
#include <QString>

enum class AddItemKind { folder, link, command, document };
namespace AddItemKinds {
QList<AddItemKind> allCases();
QString rawValue(AddItemKind kind);
// "Folder", "Browser Tab", "Command", "Document".
QString title(AddItemKind kind);
QString symbol(AddItemKind kind);
// What the value field holds: "Path", "URL" or "Command".
QString valueLabel(AddItemKind kind);
} // namespace AddItemKinds
