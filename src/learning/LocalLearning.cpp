/*
 * Decides which open folders and web pages from one scan to suggest for a project. review()
 * gathers the project's saved folders, links, hosts and name words, drops stale pending
 * suggestions and old sightings, then gives each new candidate a reason or records when it was
 * first seen. words() and nameWords() supply the word matching for the name reason.
 */
#include "learning/LocalLearning.h"

#include "capture/CaptureContext.h"

#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace {

// Texts shown as a suggestion's reason; the saved-host text gets the host appended, e.g. "You’ve
// saved other pages from example.org".
const QString insideFolderReason = QStringLiteral("Inside a saved project folder");
const QString nameReason = QStringLiteral("Matches the project name");
const QString savedHostReason = QStringLiteral("You’ve saved other pages from ");
const QString separateScansReason = QStringLiteral("Seen on separate scans of this workspace");

const std::set<QString> fillerWords{QStringLiteral("project"), QStringLiteral("untitled"), QStringLiteral("the"),
                                    QStringLiteral("new")};

// Combining marks count as part of a word, so an accented letter written in two code points
// does not split it.
bool isWordCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Counts user-perceived characters by grapheme boundaries, so "abc" gives 3 and a letter followed
// by a combining mark counts once.
qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

std::optional<QUrl> address(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Returns the lowercased host of any valid address, whatever its scheme; it is used for saved
// links, where no scheme is required.
std::optional<QString> hostOf(const QString &text)
{
    const std::optional<QUrl> url = address(text);
    if (!url || url->host().isEmpty())
        return std::nullopt;
    return url->host().toLower();
}

// Only plain web pages are worth suggesting; an address with credentials in it never is.
std::optional<QString> suggestibleHost(const QString &text)
{
    const std::optional<QUrl> url = address(text);
    if (!url)
        return std::nullopt;
    const QString scheme = url->scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    if (!url->userName().isEmpty() || !url->password().isEmpty() || url->host().isEmpty())
        return std::nullopt;
    return url->host().toLower();
}

bool sharesWord(const std::set<QString> &a, const std::set<QString> &b)
{
    return std::any_of(a.begin(), a.end(), [&](const QString &word) { return b.contains(word); });
}

void trimSightings(std::map<QString, Timestamp> &sightings)
{
    if (sightings.size() <= LocalLearning::maxSightings)
        return;
    // The map is ordered by id, so copying it out gives id order before the sort by time.
    std::vector<std::pair<QString, Timestamp>> entries(sightings.begin(), sightings.end());
    // Newest first; equal times keep id order so one state always trims the same way.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    // After the sort, the first maxSightings entries are the newest; the rest are dropped and the
    // map is rebuilt from what remains.
    entries.resize(LocalLearning::maxSightings);
    sightings = std::map<QString, Timestamp>(entries.begin(), entries.end());
}

} // namespace

namespace LocalLearning {

// Walks UTF-16 units and joins a surrogate pair into one code point before classifying it. Every
// non-word character ends the current piece, even an empty one, so "a  b" gives {"", "a", "b"} and
// "Dev-Server" gives {"dev", "server"}.
std::set<QString> words(const QString &text)
{
    const QString lower = text.toLower();
    std::set<QString> result;
    QString piece;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar unit = lower.at(i);
        char32_t c = unit.unicode();
        qsizetype length = 1;
        if (unit.isHighSurrogate() && i + 1 < lower.size() && lower.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, lower.at(i + 1));
            length = 2;
        }
        if (isWordCharacter(c)) {
            piece.append(lower.mid(i, length));
        } else {
            result.insert(piece);
            piece.clear();
        }
        i += length - 1;
    }
    result.insert(piece);
    return result;
}

// The length test needs more than two characters, so the empty piece from words() never survives
// and can never match.
std::set<QString> nameWords(const QString &name)
{
    std::set<QString> result;
    for (const QString &word : words(name)) {
        if (characterCount(word) > 2 && !fillerWords.contains(word))
            result.insert(word);
    }
    return result;
}

bool isReviewable(const Suggestion &candidate)
{
    const QString &value = candidate.value;
    if (value.isEmpty() || value.size() > maxValueLength)
        return false;
    return std::none_of(value.begin(), value.end(), [](QChar c) {
        return c.isNull() || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

void review(const std::vector<Suggestion> &candidates, Project &project, Timestamp now)
{
    // Works on a copy of the continuity record and writes it back at the end, creating a record
    // when the project has none.
    Continuity continuity = project.continuity.value_or(Continuity{});

    std::vector<QString> savedFolders;
    for (const FolderItem &folder : project.folders) {
        // A folder without a path names no place; "" would make every path look inside it.
        if (!folder.path.isEmpty())
            savedFolders.push_back(CaptureContext::standardizedPath(folder.path));
    }
    std::set<QString> savedHosts;
    // Saved values mix standardized folder paths with link URLs as stored; a candidate equal to
    // either is never suggested.
    std::set<QString> savedValues(savedFolders.begin(), savedFolders.end());
    for (const LinkItem &link : project.links) {
        savedValues.insert(link.url);
        if (const std::optional<QString> host = hostOf(link.url))
            savedHosts.insert(*host);
    }
    const std::set<QString> projectWords = nameWords(project.name);

    // Pending suggestions the user has since saved some other way are done with.
    std::vector<Suggestion> pending;
    std::set<QString> pendingIDs;
    for (const Suggestion &suggestion : continuity.suggestions) {
        if (savedValues.contains(suggestion.value))
            continue;
        pendingIDs.insert(suggestion.id());
        pending.push_back(suggestion);
    }

    std::map<QString, Timestamp> &sightings = continuity.sightings;
    // Forgets sightings whose age has reached sightingLifetime before any candidate is matched
    // against them.
    std::erase_if(sightings, [now](const auto &entry) { return now - entry.second >= sightingLifetime; });

    // Only the first maxCandidates candidates are looked at; the rest of a longer scan is ignored.
    const size_t count = std::min(candidates.size(), maxCandidates);
    for (size_t index = 0; index < count; ++index) {
        const Suggestion &candidate = candidates[index];
        const QString id = candidate.id();
        // Checking pendingIDs also drops a repeat of a candidate that was taken earlier in this
        // same list.
        if (savedValues.contains(candidate.value) || continuity.dismissed.contains(id) || pendingIDs.contains(id))
            continue;

        const bool isTab = candidate.kind == Suggestion::Kind::tab;
        std::optional<QString> host;
        if (isTab) {
            // A tab needs an http or https address with a host and no credentials; otherwise it is
            // skipped and no sighting is recorded.
            host = suggestibleHost(candidate.value);
            if (!host)
                continue;
        }

        std::optional<QString> reason;
        // Reasons are tried in order and the first match wins: folder containment (not for tabs),
        // project name words, a saved host (tabs only), then an old enough sighting. The added
        // slash keeps "/work/app" from containing "/work/apple".
        if (!isTab && std::any_of(savedFolders.begin(), savedFolders.end(), [&](const QString &folder) {
                return candidate.value.startsWith(folder + QLatin1Char('/'));
            })) {
            reason = insideFolderReason;
        } else if (sharesWord(projectWords, words(candidate.title + QLatin1Char(' ') + candidate.value))) {
            reason = nameReason;
        } else if (isTab && savedHosts.contains(*host)) {
            reason = savedHostReason + *host;
        } else if (const auto seen = sightings.find(id); seen != sightings.end() && now - seen->second >= separateScanGap) {
            reason = separateScansReason;
        }

        if (!reason) {
            // The first sighting starts the clock; a later one in the same window must not reset it.
            sightings.try_emplace(id, now);
            continue;
        }
        // When the pending list is full, a candidate with a reason is dropped, and it records no
        // sighting either.
        if (pending.size() >= maxPending)
            continue;
        Suggestion suggestion;
        suggestion.kind = candidate.kind;
        suggestion.value = candidate.value;
        suggestion.title = candidate.title;
        suggestion.browser = candidate.browser;
        suggestion.reason = *reason;
        pending.push_back(std::move(suggestion));
        pendingIDs.insert(id);
    }

    trimSightings(sightings);
    continuity.suggestions = std::move(pending);
    project.continuity = std::move(continuity);
}

} // namespace LocalLearning
