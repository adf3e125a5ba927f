/*
 * Parses plain-language history questions and answers them by scanning every visit. words() folds
 * case and accents and splits text into runs of letters and digits. Its document overload adds the
 * file name and a kind word taken from the extension. parse() first removes a day word and turns
 * it into a day range. It then splits the remaining words at the first separator into target and
 * companion sets, leaving out filler words. results() keeps each document that has every target
 * word and, when companion words are given, has another path in the same visit that has every
 * companion word.
 */
#include "history/HistoryQuery.h"

#include "model/Uuid.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace {

// The index plus one gives Sunday as 1, the numbering parse compares against.
constexpr std::array<const char *, 7> dayNames{"sunday",   "monday", "tuesday", "wednesday",
                                               "thursday", "friday", "saturday"};

const QSet<QString> &ignoredWords()
{
    // Built once, on the first call.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *word :
             {"a",    "an",     "the",     "i",         "my",   "we",     "me",      "had",      "was",
              "were", "is",     "that",    "which",     "what", "last",   "on",      "at",       "it",
              "find", "show",   "today",   "yesterday", "open", "opened", "file",    "document", "again",
              "from", "please", "working", "used",      "seen", "along",  "together"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

bool isSeparator(const QString &word)
{
    // parse splits only at the first of these; any later one stays among the companion's words.
    return word == QLatin1String("with") || word == QLatin1String("alongside") || word == QLatin1String("beside");
}

QSet<QString> meaningful(const QStringList &words)
{
    QSet<QString> set;
    for (const QString &word : words) {
        // Filler words go, and the set drops repeats: "the pricing spreadsheet" gives {pricing,
        // spreadsheet}.
        if (!ignoredWords().contains(word))
            set.insert(word);
    }
    return set;
}

} // namespace

QString HistoryMatch::id() const
{
    return Uuid::text(project) + Uuid::text(visit.id) + document.path;
}

QStringList HistoryQuery::words(const QString &text)
{
    // Decomposed, the accents are marks of their own and can be dropped (Résumé → resume).
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QStringList result;
    QString current;
    const auto flush = [&] {
        if (!current.isEmpty())
            result.append(current);
        current.clear();
    };
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        // A character outside the basic plane arrives as two halves. It is joined into one code
        // point so the letter test sees the real character. A lone half is not a letter and so
        // ends the current word.
        if (c.isHighSurrogate() && i + 1 < decomposed.size() && decomposed.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, decomposed.at(i + 1));
            ++i;
            if (QChar::isLetterOrNumber(code))
                current += QString::fromUcs4(&code, 1).toCaseFolded();
            else
                flush();
            continue;
        }
        const QChar::Category category = c.category();
        // After decomposition an accent is its own mark; skipping it without flushing keeps
        // "Résumé" as the single word "resume".
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
            category == QChar::Mark_SpacingCombining)
            continue;
        if (c.isLetterOrNumber())
            current += c.toCaseFolded();
        else
            flush();
    }
    // Keeps a word that runs to the end of the text; empty text gives an empty list.
    flush();
    return result;
}

QSet<QString> HistoryQuery::words(const DocumentReference &document)
{
    // Only the last part of the path counts, so folder names never match.
    const QString fileName = QFileInfo(document.path).fileName();
    // The space keeps the end of the name from merging with the start of the file name. Name
    // "Pricing" with "q3.xlsx" gives pricing, q3 and xlsx.
    const QStringList list = words(document.name + QLatin1Char(' ') + fileName);
    QSet<QString> set(list.begin(), list.end());
    // Lowercased, so ".XLSX" is still a spreadsheet.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    static const QSet<QString> sheets{QStringLiteral("numbers"), QStringLiteral("csv"), QStringLiteral("xls"),
                                      QStringLiteral("xlsx"),    QStringLiteral("ods"), QStringLiteral("tsv")};
    static const QSet<QString> texts{QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("pages"),
                                     QStringLiteral("odt"), QStringLiteral("rtf"),  QStringLiteral("txt")};
    if (sheets.contains(extension))
        set.insert(QStringLiteral("spreadsheet"));
    else if (texts.contains(extension))
        set.insert(QStringLiteral("text"));
    return set;
}

HistoryQuery HistoryQuery::parse(const QString &text, Timestamp now, const QTimeZone &zone)
{
    QStringList list = words(text);
    HistoryQuery query;

    std::optional<int> back;
    // Only the first day name counts. It is removed so it is not a target word, and setting back
    // ends the loop before the removal can upset the index.
    for (qsizetype i = 0; i < list.size() && !back; ++i) {
        const auto day = std::find_if(dayNames.begin(), dayNames.end(),
                                      [&](const char *name) { return list[i] == QLatin1String(name); });
        if (day == dayNames.end())
            continue;
        const int asked = int(day - dayNames.begin()) + 1; // Sunday is 1
        // Qt counts Monday as 1 and Sunday as 7; % 7 + 1 turns that into Sunday-first. On a
        // Thursday (4 → 5) asking "tuesday" (3) gives (5 - 3 + 7) % 7 = 2 days back.
        const int today = Time::toDateTime(now).toTimeZone(zone).date().dayOfWeek() % 7 + 1;
        int days = (today - asked + 7) % 7;
        // Asked on the same weekday, "tuesday" means today and "last tuesday" means seven days
        // ago.
        if (days == 0 && list.contains(QStringLiteral("last")))
            days = 7;
        back = days;
        list.removeAt(i);
    }
    // A day name wins over "yesterday", and "yesterday" wins over "today". Both words stay in the
    // list but are dropped later as filler.
    if (!back && list.contains(QStringLiteral("yesterday")))
        back = 1;
    else if (!back && list.contains(QStringLiteral("today")))
        back = 0;
    if (back) {
        const QDate day = Time::toDateTime(now).toTimeZone(zone).date().addDays(-*back);
        const QDateTime start = day.startOfDay(zone);
        const QDateTime end = day.addDays(1).startOfDay(zone);
        // If either bound is invalid in the zone, the query keeps no day limit at all.
        if (start.isValid() && end.isValid() && start < end)
            query.date = Day{Time::fromDateTime(start), Time::fromDateTime(end)};
    }

    const auto separator = std::find_if(list.begin(), list.end(), isSeparator);
    // Without a separator every word is a target word and the companion set stays empty.
    query.target = meaningful(QStringList(list.begin(), separator));
    if (separator != list.end())
        query.companion = meaningful(QStringList(separator + 1, list.end()));
    return query;
}

std::vector<HistoryMatch> HistoryQuery::results(const std::vector<Project> &projects) const
{
    std::vector<HistoryMatch> matches;
    // True when wanted is a subset of all; an empty wanted set is always true.
    const auto describes = [](const QSet<QString> &all, const QSet<QString> &wanted) {
        return std::all_of(wanted.begin(), wanted.end(), [&](const QString &word) { return all.contains(word); });
    };
    for (const Project &project : projects) {
        if (!project.documentHistory)
            continue;
        for (const DocumentVisit &visit : *project.documentHistory) {
            if (!holds(visit.date))
                continue;
            for (const DocumentReference &document : visit.documents) {
                // Each document's words are worked out again on every check.
                if (!describes(words(document), target))
                    continue;
                if (!companion.isEmpty()) {
                    const bool alongside = std::any_of(
                        visit.documents.begin(), visit.documents.end(), [&](const DocumentReference &other) {
                            return other.path != document.path && describes(words(other), companion);
                        });
                    if (!alongside)
                        continue;
                }
                matches.push_back({project.id, project.name, visit, document});
            }
        }
    }
    // Stable, so equal dates keep project, history and document order.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const HistoryMatch &a, const HistoryMatch &b) { return a.visit.date > b.visit.date; });
    return matches;
}
