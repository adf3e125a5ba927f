#pragma once
// Plain-language questions about documents seen before ("the PDF I had open with the pricing
// spreadsheet last Tuesday"): an optional day, words for the wanted document and words for another
// document open in the same visit. English keywords only; the answer depends only on the question,
// the given time and the time zone.
#include "model/ProjectRecords.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <vector>

struct HistoryMatch {
    QUuid project;
    QString projectName;
    DocumentVisit visit;
    DocumentReference document;

    // Project id, visit id and path joined: one match per document per visit.
    QString id() const;
    friend bool operator==(const HistoryMatch &, const HistoryMatch &) = default;
};

struct HistoryQuery {
    struct Day {
        Timestamp start = 0; // inclusive
        Timestamp end = 0;   // exclusive
        friend bool operator==(const Day &, const Day &) = default;
    };

    std::optional<Day> date;
    QSet<QString> target;
    QSet<QString> companion;

    friend bool operator==(const HistoryQuery &, const HistoryQuery &) = default;

    // Parses a question asked at now, with days counted in zone.
    static HistoryQuery parse(const QString &text, Timestamp now, const QTimeZone &zone);

    // Every matching document of every visit, newest visit first; equal dates keep project,
    // history and document order.
    std::vector<HistoryMatch> results(const std::vector<Project> &projects) const;

    // Case and accents folded, split at everything that is not a letter or digit; order and
    // repeats kept.
    static QStringList words(const QString &text);
    // A document's words: its name, its file name, and "spreadsheet" or "text" by extension.
    static QSet<QString> words(const DocumentReference &document);
    // Whether this query's day (if any) holds date.
    bool holds(Timestamp date) const { return !this->date || (this->date->start <= date && date < this->date->end); }
};
