#pragma once
// Reader windows that only exist as a list of what was shown, closed and parked.
#include "base/Errors.h"
#include "ports/SpotReaderHost.h"

#include <QList>
#include <optional>
#include <set>
#include <utility>

class FakeSpotReaderHost : public SpotReaderHost {
public:
    using Key = std::pair<QUuid, QUuid>; // (project, document)

    std::optional<QString> failure; // show fails with this text
    std::set<Key> open;             // windows on screen

    QList<Key> shown;
    QList<QUuid> parked;

    QCoro::Task<> show(DocumentItem document, QUuid projectID) override
    {
        shown.append({projectID, document.id});
        if (failure)
            throw UserFacingError(*failure);
        open.insert({projectID, document.id});
        co_return;
    }
    bool isShowing(QUuid projectID, QUuid documentID) const override { return open.contains({projectID, documentID}); }
    void close(std::optional<QUuid> projectID, std::optional<QSet<QUuid>> documentIDs) override
    {
        std::erase_if(open, [&](const Key &key) {
            return (!projectID || key.first == *projectID) && (!documentIDs || documentIDs->contains(key.second));
        });
    }
    void park(QUuid projectID) override { parked.append(projectID); }
    QStringList visiblePaths(QUuid) const override { return {}; }
};
