#pragma once
// A new shelf proposed from what is open: the usable candidates, a name taken from the front
// folder (or the first tab), and which candidates start ticked. Never stored; it lives while the
// capture review is open.
#include "model/ProjectRecords.h"
#include "model/SessionRecords.h"

#include <QString>
#include <optional>
#include <set>
#include <vector>

struct CaptureDraft {
    QString name;
    std::vector<Suggestion> items; // reader order, each id once
    std::set<QString> selected;    // Suggestion ids

    // Keeps folders and web pages (http/https with a host and no credentials), each id once, and
    // ticks the naming item and every item that shares a word with the name.
    static CaptureDraft fromCandidates(const std::vector<Suggestion> &candidates);

    // The shelf the draft makes: none when the trimmed name is empty or nothing is ticked.
    std::optional<Project> project(AccentColor accent, Timestamp now) const;

    // Lowercased pieces of three or more letters or digits, without the words every page or
    // folder name has.
    static std::set<QString> words(const QString &text);

    friend bool operator==(const CaptureDraft &, const CaptureDraft &) = default;
};
