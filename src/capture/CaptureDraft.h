#pragma once
// A new shelf proposed from what is open: the usable candidates, a name taken from the ticked
// items (a folder's name, else a page's title), and which candidates start ticked. Never stored;
// it lives while the capture review is open.
#include "model/ProjectRecords.h"
#include "model/SessionRecords.h"

#include <QDir>
#include <QString>
#include <optional>
#include <set>
#include <vector>

struct CaptureDraft {
    // A proposed name longer than this (in UTF-16 units) is cut at the last whole character.
    static constexpr qsizetype maxProposedNameLength = 80;

    QString name;
    std::vector<Suggestion> items; // reader order, each id once
    std::set<QString> selected;    // Suggestion ids
    // Ticks that only the latest rename added: the next rename may take them back.
    std::set<QString> tickedByName;

    // Keeps folders and web pages (http/https with a host and no credentials), each id once. The
    // name comes from the first folder that is neither home nor the root, else from the first page
    // with a title (else its host); that item and every item that shares a word with the name
    // start ticked.
    static CaptureDraft fromCandidates(const std::vector<Suggestion> &candidates,
                                       const QString &home = QDir::homePath());

    // Takes a name the user typed and ticks every item that shares a word with it. Only adds to
    // what was ticked before the renaming began: a tick that an earlier, half-typed name added is
    // taken back when the name no longer asks for it, and nothing the user ticked is ever dropped.
    void rename(const QString &newName);
    // The user ticks or unticks one item; from then on the tick is theirs, not the name's.
    void setTicked(const QString &id, bool ticked);

    // The shelf the draft makes: none when the trimmed name is empty or nothing is ticked.
    std::optional<Project> project(AccentColor accent, Timestamp now) const;

    // Lowercased pieces of three or more letters or digits, without the words every page or
    // folder name has.
    static std::set<QString> words(const QString &text);

    // text cut to at most limit UTF-16 units at a character boundary (a surrogate pair or a
    // letter with its combining marks stays whole), blanks at the ends trimmed.
    static QString shortened(const QString &text, qsizetype limit = maxProposedNameLength);

    friend bool operator==(const CaptureDraft &, const CaptureDraft &) = default;
};
