/*
 * Reads an action's id and title through whichever item its variant holds, hashes an action as
 * that item, and accepts an address only when it parses strictly with an http or https scheme.
 */
#include "model/RestoreAction.h"

QUuid RestoreAction::id() const
{
    return std::visit([](const auto &item) { return item.id; }, value);
}

QString RestoreAction::title() const
{
    switch (kind()) {
    case Kind::folder:
        return asFolder()->name;
    case Kind::link:
        return asLink()->title;
    case Kind::document:
        return asDocument()->name;
    case Kind::command:
        return asCommand()->title;
    }
    return {};
}

size_t qHash(const RestoreAction &value, size_t seed)
{
    return std::visit([seed](const auto &item) { return qHash(item, seed); }, value.value);
}

std::optional<QUrl> webAddress(const QString &text)
{
    // In strict mode a malformed address comes back invalid instead of being quietly corrected, so
    // the validity check below turns it away.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    return url;
}
