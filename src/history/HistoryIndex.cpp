/*
 * Builds a search index over a private copy of the projects and answers HistoryQuery searches from
 * it. The constructor gives each distinct document one slot and turns its words into a sorted list
 * of small integer ids. It records every visit as a list of document slots and sorts the visits
 * newest first. A search turns the query's words into ids the same way and marks once which
 * documents hold all target or companion words. It then walks the visits in order and stops at the
 * limit.
 */
#include "history/HistoryIndex.h"

#include <algorithm>

HistoryIndex::HistoryIndex(const std::vector<Project> &projects) : m_projects(projects)
{
    // Maps each distinct document to its slot in m_documents, so a document seen in many visits
    // has its words worked out only once.
    QHash<DocumentReference, int> known;
    for (size_t p = 0; p < m_projects.size(); ++p) {
        if (!m_projects[p].documentHistory)
            continue;
        for (const DocumentVisit &visit : *m_projects[p].documentHistory) {
            // The pointer is into m_projects, which is never resized after this loop, so it stays
            // valid for the index's life.
            Visit entry{p, &visit, {}};
            entry.documents.reserve(visit.documents.size());
            for (const DocumentReference &document : visit.documents) {
                auto found = known.constFind(document);
                if (found == known.cend()) {
                    const int index = int(m_documents.size());
                    m_documents.push_back(document);
                    std::vector<int> ids;
                    for (const QString &word : HistoryQuery::words(document)) {
                        auto id = m_wordIds.constFind(word);
                        if (id == m_wordIds.cend())
                            id = m_wordIds.insert(word, int(m_wordIds.size()));
                        ids.push_back(*id);
                    }
                    // Sorted so that search can test "has every wanted word" with std::includes on
                    // two sorted ranges.
                    std::sort(ids.begin(), ids.end());
                    m_documentWords.push_back(std::move(ids));
                    found = known.insert(document, index);
                }
                entry.documents.push_back(*found);
            }
            m_visits.push_back(std::move(entry));
        }
    }
    // Stable, so visits with equal dates keep project and history order; with documents walked in
    // visit order, this matches the order HistoryQuery::results produces.
    std::stable_sort(m_visits.begin(), m_visits.end(),
                     [](const Visit &a, const Visit &b) { return a.visit->date > b.visit->date; });
}

std::vector<HistoryMatch> HistoryIndex::search(const HistoryQuery &query, size_t limit) const
{
    std::vector<HistoryMatch> matches;
    // A word no document has can match nothing.
    const auto idsOf = [&](const QSet<QString> &words) -> std::optional<std::vector<int>> {
        std::vector<int> ids;
        for (const QString &word : words) {
            const auto id = m_wordIds.constFind(word);
            if (id == m_wordIds.cend())
                return std::nullopt;
            ids.push_back(*id);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const auto target = idsOf(query.target);
    const auto companion = idsOf(query.companion);
    // A limit of 0 also returns nothing before any work is done.
    if (!target || !companion || limit == 0)
        return matches;

    // Worked out once per search, so the visit walk below only does lookups by slot.
    std::vector<char> isTarget(m_documents.size()), isCompanion(m_documents.size());
    for (size_t d = 0; d < m_documents.size(); ++d) {
        const std::vector<int> &words = m_documentWords[d];
        isTarget[d] = std::includes(words.begin(), words.end(), target->begin(), target->end());
        isCompanion[d] =
            !companion->empty() && std::includes(words.begin(), words.end(), companion->begin(), companion->end());
    }

    for (const Visit &visit : m_visits) {
        if (!query.holds(visit.visit->date))
            continue;
        for (size_t i = 0; i < visit.documents.size(); ++i) {
            const int d = visit.documents[i];
            if (!isTarget[d])
                continue;
            if (!companion->empty()) {
                const QString &path = m_documents[d].path;
                const bool alongside = std::any_of(visit.documents.begin(), visit.documents.end(), [&](int other) {
                    // The companion must have a different path, so a document matching both word
                    // sets cannot be its own companion.
                    return isCompanion[other] && m_documents[other].path != path;
                });
                if (!alongside)
                    continue;
            }
            const Project &project = m_projects[visit.project];
            matches.push_back({project.id, project.name, *visit.visit, m_documents[d]});
            // Visits are already in final order, so the first limit matches are the same as the
            // head of the full results.
            if (matches.size() == limit)
                return matches;
        }
    }
    return matches;
}
