#pragma once
// The open reader windows, one per (project, document). Opening a document that already has a
// window brings that window back; a pause minimises a project's windows and pauses their playback;
// windows close when their project or document leaves the shelf, or when the document moves.
// Nothing of the PDF view or the media player exists until the first reader opens.
#include "ports/SpotReaderHost.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <utility>

class AppStore;
class SpotReaderWindow;

class SpotReaders : public QObject, public SpotReaderHost {
    Q_OBJECT

public:
    using Key = std::pair<QUuid, QUuid>; // (project, document)

    // Pins go into store, which may go away first (then pinning says so).
    explicit SpotReaders(AppStore *store, QObject *parent = nullptr);
    ~SpotReaders() override;

    QCoro::Task<> show(DocumentItem document, QUuid projectID) override;
    bool isShowing(QUuid projectID, QUuid documentID) const override;
    void close(std::optional<QUuid> projectID, std::optional<QSet<QUuid>> documentIDs) override;
    void park(QUuid projectID) override;
    QStringList visiblePaths(QUuid projectID) const override;

    // The open window for (project, document), or null.
    SpotReaderWindow *window(QUuid projectID, QUuid documentID) const;
    int count() const { return int(m_entries.size()); }

private:
    // Closes every window whose project or document is gone from the store or whose document now
    // has another path.
    void closeGone();
    void closeWindow(const Key &key);
    // Goes to the pinned place; a failure is shown in the window and passed on.
    static QCoro::Task<> restoreIn(QPointer<SpotReaderWindow> window, std::optional<DocumentSpot> spot);

    QPointer<AppStore> m_store;
    std::map<Key, QPointer<SpotReaderWindow>> m_entries;
};
