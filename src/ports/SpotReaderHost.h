#pragma once
// The application's own reader windows for documents with a pinned page or time, as the
// resume and pause code sees them.
#include "model/ProjectRecords.h"

#include <QCoroTask>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <optional>

class SpotReaderHost {
public:
    virtual ~SpotReaderHost() = default;

    // Opens the document's reader window for the project, or brings an open one back, at its
    // pinned spot. Throws a UserFacingError when the document cannot be shown.
    virtual QCoro::Task<> show(DocumentItem document, QUuid projectID) = 0;
    // Whether a reader window for (project, document) is open.
    virtual bool isShowing(QUuid projectID, QUuid documentID) const = 0;
    // Closes the reader windows of a project (none: every project), limited to some documents
    // (none: all of them).
    virtual void close(std::optional<QUuid> projectID, std::optional<QSet<QUuid>> documentIDs) = 0;
    // Pauses playback and minimises the project's reader windows; they stay open.
    virtual void park(QUuid projectID) = 0;
    // Paths of the project's reader windows that are on screen and not minimised.
    virtual QStringList visiblePaths(QUuid projectID) const = 0;
};
