#pragma once
// The system clipboard as the store sees it.
#include <QString>
#include <QStringList>
#include <optional>

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Type names of the current item (MIME types on Linux).
    virtual QStringList types() const = 0;
    // The item's plain text; none when it has no text or cannot be read.
    virtual std::optional<QString> plainText() const = 0;
    // Replaces the whole clipboard with one plain-text item.
    virtual void clearAndWrite(const QString &text) = 0;

    // Markers that password managers and transient sources put on an item.
    static bool isPrivate(const QStringList &types);
};
