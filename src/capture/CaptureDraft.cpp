#include "capture/CaptureDraft.h"

#include "model/Uuid.h"

#include <QUrl>

#include <algorithm>

namespace {

bool isWebPage(const QString &value)
{
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty() &&
           url.userName().isEmpty() && url.password().isEmpty();
}

bool sharesWord(const std::set<QString> &a, const std::set<QString> &b)
{
    return std::any_of(a.begin(), a.end(), [&b](const QString &word) { return b.contains(word); });
}

} // namespace

std::set<QString> CaptureDraft::words(const QString &text)
{
    static const std::set<QString> stopWords = {
        QStringLiteral("project"), QStringLiteral("the"),  QStringLiteral("and"),   QStringLiteral("index"),
        QStringLiteral("home"),    QStringLiteral("page"), QStringLiteral("https"), QStringLiteral("http"),
        QStringLiteral("com"),     QStringLiteral("www")};
    std::set<QString> result;
    QString word;
    const auto finish = [&] {
        if (word.size() >= 3 && !stopWords.contains(word))
            result.insert(word);
        word.clear();
    };
    for (const QChar character : text.toLower()) {
        if (character.isLetterOrNumber())
            word.append(character);
        else
            finish();
    }
    finish();
    return result;
}

CaptureDraft CaptureDraft::fromCandidates(const std::vector<Suggestion> &candidates)
{
    CaptureDraft draft;
    std::set<QString> ids;
    for (const Suggestion &candidate : candidates) {
        if (candidate.kind == Suggestion::Kind::tab && !isWebPage(candidate.value))
            continue;
        // A reader never hands over an empty path or address, but one must not become a shelf item.
        if (candidate.value.isEmpty() || !ids.insert(candidate.id()).second)
            continue;
        draft.items.push_back(candidate);
    }

    const auto folder = std::find_if(draft.items.begin(), draft.items.end(),
                                     [](const Suggestion &item) { return item.kind == Suggestion::Kind::folder; });
    const Suggestion *namer = folder != draft.items.end() ? &*folder : (draft.items.empty() ? nullptr : &draft.items.front());
    if (!namer)
        return draft;
    const QString title = namer->title.trimmed();
    draft.name = title.isEmpty() ? namer->value : title;

    const std::set<QString> nameWords = words(draft.name);
    for (const Suggestion &item : draft.items) {
        if (&item == namer || sharesWord(nameWords, words(item.title + QLatin1Char(' ') + item.value)))
            draft.selected.insert(item.id());
    }
    return draft;
}

std::optional<Project> CaptureDraft::project(AccentColor accent, Timestamp now) const
{
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty() || selected.empty())
        return std::nullopt;
    Project shelf;
    shelf.id = Uuid::fresh();
    shelf.name = trimmedName;
    shelf.subtitle = QStringLiteral("Captured workspace");
    shelf.symbol = QStringLiteral("square.stack.3d.up.fill");
    shelf.accent = accent;
    shelf.lastOpened = now;
    for (const Suggestion &item : items) {
        if (!selected.contains(item.id()))
            continue;
        if (item.kind == Suggestion::Kind::tab) {
            LinkItem link;
            link.id = Uuid::fresh();
            const QString title = item.title.trimmed();
            link.title = title.isEmpty() ? item.value : title;
            link.url = item.value;
            link.browser = item.browser;
            link.symbol = QStringLiteral("safari.fill");
            link.openOnResume = true;
            shelf.links.push_back(std::move(link));
        } else {
            FolderItem folderItem;
            folderItem.id = Uuid::fresh();
            folderItem.name = item.title;
            folderItem.path = item.value;
            folderItem.symbol = QStringLiteral("folder.fill");
            shelf.folders.push_back(std::move(folderItem));
        }
    }
    // Ticked ids that match no item leave nothing to save.
    if (shelf.links.empty() && shelf.folders.empty())
        return std::nullopt;
    return shelf;
}
