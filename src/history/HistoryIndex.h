#pragma once
// The history search made fast enough to run on every keystroke: each distinct document's words are
// worked out once when the index is built (the screen rebuilds it when the projects change), and a
// query then only compares small integers. Answers exactly what HistoryQuery::results answers, in the
// same order, cut at limit.
#include "history/HistoryQuery.h"

#include <QHash>

#include <vector>

class HistoryIndex {
public:
    HistoryIndex() = default;
    explicit HistoryIndex(const std::vector<Project> &projects);
    // The visits point into the index's own copy of the projects: moving keeps them, copying would not.
    HistoryIndex(const HistoryIndex &) = delete;
    HistoryIndex &operator=(const HistoryIndex &) = delete;
    HistoryIndex(HistoryIndex &&) = default;
    HistoryIndex &operator=(HistoryIndex &&) = default;

    std::vector<HistoryMatch> search(const HistoryQuery &query, size_t limit) const;
    bool isEmpty() const { return m_visits.empty(); }

private:
    struct Visit {
        size_t project;
        const DocumentVisit *visit;
        std::vector<int> documents; // indices into m_documents
    };
    std::vector<Project> m_projects; // a copy, so the visits above stay valid
    std::vector<Visit> m_visits;     // newest first, stable
    std::vector<DocumentReference> m_documents;
    std::vector<std::vector<int>> m_documentWords; // sorted word ids per document
    QHash<QString, int> m_wordIds;
};
