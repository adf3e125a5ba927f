#pragma once
// One saved item of a project as something to open, and the address rule every opener shares.
#include "model/ProjectRecords.h"

#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <variant>

// One saved item of a project, as something to open.
struct RestoreAction {
    enum class Kind { folder, link, document, command };

    std::variant<FolderItem, LinkItem, DocumentItem, CommandItem> value;

    static RestoreAction folder(FolderItem item) { return RestoreAction{std::move(item)}; }
    static RestoreAction link(LinkItem item) { return RestoreAction{std::move(item)}; }
    static RestoreAction document(DocumentItem item) { return RestoreAction{std::move(item)}; }
    static RestoreAction command(CommandItem item) { return RestoreAction{std::move(item)}; }

    Kind kind() const { return Kind(value.index()); }
    // The item's own id.
    QUuid id() const;
    // The folder's or document's name, the link's or command's title.
    QString title() const;

    // The payload when the action is of that kind, else null.
    const FolderItem *asFolder() const { return std::get_if<FolderItem>(&value); }
    const LinkItem *asLink() const { return std::get_if<LinkItem>(&value); }
    const DocumentItem *asDocument() const { return std::get_if<DocumentItem>(&value); }
    const CommandItem *asCommand() const { return std::get_if<CommandItem>(&value); }

    friend bool operator==(const RestoreAction &, const RestoreAction &) = default;
};
size_t qHash(const RestoreAction &value, size_t seed = 0);

// The address, if it is a well-formed http(s) one; anything else never reaches a browser.
std::optional<QUrl> webAddress(const QString &text);
