#pragma once
// Reconnecting a shelf whose folder moved: a preview of every saved path that would be rewritten
// (and whether its new place exists), then the rewrite in one change of the project. Only saved
// paths change; files on disk are never touched.
#include "model/ProjectRecords.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

class AppStore;
class SpotReaderHost;

struct FolderRepair {
    enum class Kind { folder, document, workingDirectory };

    struct Change {
        QUuid resource;
        Kind kind = Kind::folder;
        QString name;
        QString old;
        QString newPath;
        bool available = false;

        friend bool operator==(const Change &, const Change &) = default;
    };

    QUuid project;
    QUuid root;
    QString oldRoot;
    QString destination;         // standardised
    std::vector<Change> changes; // folders, then documents, then working directories

    friend bool operator==(const FolderRepair &, const FolderRepair &) = default;

    // The preview for moving folder of project to destination, or the reason there is none.
    static std::variant<FolderRepair, QString> plan(const Project &project, const FolderItem &folder,
                                                    const QString &destination);

    // Applies a previewed plan after checking that a fresh preview still equals it; throws a
    // SessionError otherwise. forgetShelfSession runs before the rewrite so no shelf visit goes on
    // across the move. Writes the library at once.
    static void reconnect(AppStore &store, const FolderRepair &plan, SpotReaderHost *readers,
                          const std::function<void()> &forgetShelfSession);

    // Saved folders of the project that are not directories now, in the project's order.
    static std::vector<FolderItem> missingFolders(const Project &project);

    // Whether something of that kind is at path: a directory for a folder or working directory, an
    // existing non-directory for a document (there are no packages here).
    static bool exists(const QString &path, Kind kind);

    // The part of path below root ("" for root itself), or nothing when path is not inside root.
    // Both must be absolute and root must have at least one component ("/" contains nothing).
    static std::optional<QString> relativePart(const QString &path, const QString &root);
    // root's new place with relative appended.
    static QString moved(const QString &destination, const QString &relative);

    // Absolute, without ".", "..", repeated or trailing separators; links are not resolved.
    static QString standardized(const QString &path);

    static QString changedMessage();
    static QString unusableMessage();
};
