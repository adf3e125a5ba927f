#pragma once
// The selected project's named checkpoints: a row per snapshot with Restore and remove, or the
// empty view inviting a first one.
#include "model/ProjectRecords.h"
#include "ui/collections/SectionPage.h"
#include "ui/widgets/Card.h"

#include <QColor>
#include <QPointer>
#include <QUuid>

#include <vector>

class AppStore;
class CardGrid;
class EmptyShelfView;
class SectionTitle;
class SessionController;
class SnapshotRow;

class SnapshotsView : public SectionPage {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 920;
    static constexpr int rowSpacing = 10;

    SnapshotsView(AppStore *store, SessionController *session, QWidget *parent = nullptr);
    ~SnapshotsView() override;

    SectionTitle *sectionTitle() const { return m_title; }
    EmptyShelfView *emptyView() const { return m_empty; }
    QWidget *emptyPanel() const { return m_emptyPanel; }
    CardGrid *grid() const { return m_grid; }
    // The row of the snapshot, once built.
    SnapshotRow *rowFor(const QUuid &snapshot) const;

protected:
    void refresh() override;

private:
    void save();
    void removeSnapshot(const QUuid &snapshot);

    QPointer<AppStore> m_store;
    QPointer<SessionController> m_session;
    SectionTitle *m_title;
    CardGrid *m_grid;
    Card *m_emptyPanel;
    EmptyShelfView *m_empty;
    std::vector<ProjectSnapshot> m_snapshots;
    QColor m_accent;
};
