#include "reader/SpotPins.h"

#include "base/Errors.h"
#include "store/AppStore.h"

#include <algorithm>
#include <cmath>

void saveSpot(AppStore &store, std::optional<DocumentSpot> spot, const DocumentItem &document, QUuid projectID)
{
    const UserFacingError gone(QStringLiteral("This document is no longer on the shelf."));
    // A place no reader can return to is never written: an infinite time would not even be JSON.
    if (spot) {
        const auto *page = std::get_if<DocumentSpot::Page>(&spot->position.value);
        const auto *seconds = std::get_if<DocumentSpot::Seconds>(&spot->position.value);
        if ((page && page->number < 1) || (seconds && !(std::isfinite(seconds->value) && seconds->value >= 0)))
            throw UserFacingError(
                QStringLiteral("The saved spot is outside the current file. Choose a new position and pin it."));
    }
    if (store.libraryUnavailable())
        throw gone;
    const Project *project = store.project(projectID);
    if (!project)
        throw gone;
    // The pin belongs to the file the reader showed; a document moved meanwhile is another place.
    const auto sameDocument = [&](const DocumentItem &d) { return d.id == document.id && d.path == document.path; };
    if (std::none_of(project->documents.begin(), project->documents.end(), sameDocument))
        throw gone;
    store.updateProject(projectID, [&](Project &changed) {
        for (DocumentItem &item : changed.documents) {
            if (sameDocument(item))
                item.spot = spot;
        }
    });
    if (!store.flush())
        throw UserFacingError(QStringLiteral("The pin changed in memory. Use Retry Save in the shelf window."));
}
