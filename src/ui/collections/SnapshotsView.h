#pragma once
// The selected project's named checkpoints: a row per snapshot with Restore and remove, or the
// empty view inviting a first one.
#include "model/ProjectRecords.h"
#include "ui/collections/RowListSection.h"

#include <QPointer>
#include <QUuid>

#include <vector>

class SessionController;
class SnapshotRow;

class SnapshotsView : public RowListSection {
    Q_OBJECT
public:
    SnapshotsView(AppStore *store, SessionController *session, QWidget *parent = nullptr);

    // The row of the snapshot, once built.
    SnapshotRow *rowFor(const QUuid &snapshot) const;

protected:
    void act() override;
    QWidget *createRow() override;
    void bindRow(QWidget *row, int index, const QColor &accent) override;
    std::vector<QUuid> takeItems(const Project *project) override;
    void erase(Project &project, const QUuid &snapshot) override;

private:
    QPointer<SessionController> m_session;
    std::vector<ProjectSnapshot> m_snapshots;
};
