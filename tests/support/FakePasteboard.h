#pragma once
// An in-memory clipboard holding one item.
#include "ports/Pasteboard.h"

class FakePasteboard : public Pasteboard {
public:
    QStringList itemTypes;
    std::optional<QString> text;
    int writes = 0;

    // Puts a plain-text item on the clipboard, with extra type markers if given.
    void put(const QString &value, const QStringList &extraTypes = {})
    {
        itemTypes = QStringList{QStringLiteral("text/plain")} + extraTypes;
        text = value;
    }

    QStringList types() const override { return itemTypes; }
    std::optional<QString> plainText() const override { return text; }
    void clearAndWrite(const QString &value) override
    {
        ++writes;
        put(value);
    }
};
