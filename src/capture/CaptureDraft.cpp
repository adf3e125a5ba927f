/*
 * Builds a shelf proposal from suggestion candidates and keeps its ticks in step with the name.
 * fromCandidates filters and dedupes candidates, picks a naming item, and ticks it plus every item
 * whose words overlap the name. rename and setTicked then adjust selected, using tickedByName to
 * tell ticks the name added from ticks the user made. project turns the ticked items into a
 * Project. All word matching goes through words, so it shares one stop list and a three-character
 * minimum.
 */
#include "capture/CaptureDraft.h"

#include "base/Graphemes.h"
#include "model/Uuid.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

bool isWebPage(const QString &value)
{
    // StrictMode makes a malformed address fail isValid instead of being tolerated, so it is not
    // kept as a page.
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

// An item matches on title and value together, e.g. title "Docs" with value "/work/alpha-api"
// gives {docs, work, alpha, api}.
std::set<QString> itemWords(const Suggestion &item)
{
    return CaptureDraft::words(item.title + QLatin1Char(' ') + item.value);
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
    // Ends the current word; pieces shorter than three are dropped, e.g. "my-app.io" yields only
    // {app}.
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
    // Flushes the last word when text does not end with a separator.
    finish();
    return result;
}

QString CaptureDraft::shortened(const QString &text, qsizetype limit)
{
    const QString trimmed = text.trimmed();
    // Length is in UTF-16 units; text within the limit comes back trimmed but uncut.
    if (trimmed.size() <= limit)
        return trimmed;
    return cutAtGrapheme(trimmed, limit).trimmed();
}

CaptureDraft CaptureDraft::fromCandidates(const std::vector<Suggestion> &candidates, const QString &home)
{
    CaptureDraft draft;
    std::set<QString> ids;
    for (const Suggestion &candidate : candidates) {
        // Tabs must be http or https pages with a host; folders are only required to be non-empty.
        if (candidate.kind == Suggestion::Kind::tab && !isWebPage(candidate.value))
            continue;
        // A reader never hands over an empty path or address, but one must not become a shelf item.
        if (candidate.value.isEmpty() || !ids.insert(candidate.id()).second)
            continue;
        // ids.insert above is the dedupe: a later candidate with the same id is skipped, so the
        // first one keeps its place.
        draft.items.push_back(candidate);
    }

    // Every shell starts at home and the root is no one's project: neither names a shelf.
    const QString homeFolder = home.isEmpty() ? QString() : QDir::cleanPath(home);
    // namer points into draft.items, which is not resized after this, so the pointer stays valid
    // for the identity check below.
    const Suggestion *namer = nullptr;
    QString proposed;
    for (const Suggestion &item : draft.items) {
        // Both sides are cleaned, so a folder "/home/u/" matches home "/home/u" and is skipped.
        const QString path = QDir::cleanPath(item.value);
        if (item.kind != Suggestion::Kind::folder || path == homeFolder || path == QLatin1String("/"))
            continue;
        const QString title = item.title.trimmed();
        // A folder without a title falls back to its last path component; if that is empty as
        // well, the next folder is tried.
        proposed = title.isEmpty() ? QFileInfo(path).fileName() : title;
        if (!proposed.isEmpty()) {
            namer = &item;
            break;
        }
    }
    // Second choice is the first tab with a non-blank title; third, below, is the first tab's host
    // taken from its address.
    if (!namer) {
        const auto titled = std::find_if(draft.items.begin(), draft.items.end(), [](const Suggestion &item) {
            return item.kind == Suggestion::Kind::tab && !item.title.trimmed().isEmpty();
        });
        if (titled != draft.items.end()) {
            namer = &*titled;
            proposed = titled->title;
        }
    }
    if (!namer) {
        const auto page = std::find_if(draft.items.begin(), draft.items.end(),
                                       [](const Suggestion &item) { return item.kind == Suggestion::Kind::tab; });
        if (page != draft.items.end()) {
            namer = &*page;
            proposed = QUrl(page->value).host();
        }
    }
    // Nothing could name the draft: it keeps its items with an empty name and nothing ticked.
    if (!namer)
        return draft;
    draft.name = shortened(proposed);

    const std::set<QString> nameWords = words(draft.name);
    for (const Suggestion &item : draft.items) {
        // The namer is ticked even when the name shares no word with it, e.g. a title "The Home
        // Page" is made only of stop words.
        if (&item == namer || sharesWord(nameWords, itemWords(item)))
            draft.selected.insert(item.id());
    }
    return draft;
}

void CaptureDraft::rename(const QString &newName)
{
    name = newName;
    // Only ticks the previous rename added are withdrawn; ticks from fromCandidates and from the
    // user are not in tickedByName and stay.
    for (const QString &id : tickedByName)
        selected.erase(id);
    tickedByName.clear();
    const std::set<QString> nameWords = words(newName);
    // A name with no usable words adds nothing, e.g. "Project" alone.
    if (nameWords.empty())
        return;
    for (const Suggestion &item : items) {
        const QString id = item.id();
        // Items already selected are not recorded in tickedByName, so a later rename cannot untick
        // them.
        if (!selected.contains(id) && sharesWord(nameWords, itemWords(item))) {
            selected.insert(id);
            tickedByName.insert(id);
        }
    }
}

void CaptureDraft::setTicked(const QString &id, bool ticked)
{
    // Dropping the id from tickedByName makes the user's choice survive later renames.
    tickedByName.erase(id);
    if (ticked)
        selected.insert(id);
    else
        selected.erase(id);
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
    // Only selected items are saved, in items order, each with a new id from Uuid::fresh rather
    // than the suggestion's id.
    for (const Suggestion &item : items) {
        if (!selected.contains(item.id()))
            continue;
        // Anything that is not a tab is saved as a folder, named by the suggestion's title.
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
