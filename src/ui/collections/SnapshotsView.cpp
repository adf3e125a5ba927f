#include "ui/collections/SnapshotsView.h"

#include "model/ProjectRecords.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/collections/CardGrid.h"
#include "ui/collections/ShelfRows.h"
#include "ui/widgets/Card.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/EmptyShelfView.h"
#include "ui/widgets/SectionTitle.h"
#include <QPushButton>

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

SnapshotsView::SnapshotsView(AppStore *store, SessionController *session, QWidget *parent)
    : SectionPage(maximumWidth, 18, parent), m_store(store), m_session(session),
      m_title(new SectionTitle(QStringLiteral("Workspace Snapshots"),
                               QStringLiteral("Named checkpoints for the different modes of a project"),
                               QStringLiteral("Save Snapshot"), [this] { save(); })),
      m_grid(new CardGrid(0, rowSpacing)), m_emptyPanel(new Card(0)),
      m_empty(new EmptyShelfView(QStringLiteral("clock.arrow.trianglehead.counterclockwise.rotate.90"),
                                 QStringLiteral("No checkpoints yet"),
                                 QStringLiteral("Snapshots let you keep alternate setups—research, design, "
                                                "review—inside one project."),
                                 QStringLiteral("Save First Snapshot"), [this] { save(); }))
{
    column()->addWidget(m_title);
    m_emptyPanel->setContent(m_empty);
    m_emptyPanel->hide();
    column()->addWidget(m_emptyPanel);

    m_grid->setSlotHeight(SnapshotRow::standardHeight());
    m_grid->setViewport(scrollArea()->viewport());
    m_grid->setFocusPredecessor(m_title->actionButton());
    m_grid->create = [this](int) {
        auto *row = new SnapshotRow;
        connect(row, &SnapshotRow::restoreRequested, this, [this] {
            // The whole project resumes, as from the header; the snapshot's own lists play no part.
            if (m_session)
                m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
        });
        connect(row, &SnapshotRow::removeRequested, this, [this, row] { removeSnapshot(row->snapshotId()); });
        return row;
    };
    m_grid->bind = [this](QWidget *widget, int index) {
        static_cast<SnapshotRow *>(widget)->setSnapshot(m_snapshots[size_t(index)], m_accent);
    };
    column()->addWidget(m_grid);
    column()->addStretch(1);
    connect(scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, m_grid, &CardGrid::materialize);

    if (m_store) {
        connect(m_store, &AppStore::projectsReplaced, this, &SnapshotsView::requestRefresh);
        connect(m_store, &AppStore::projectChanged, this, [this](QUuid id, AppStore::Parts parts) {
            if (parts & (AppStore::Part::snapshots | AppStore::Part::identity) && id == m_store->selectedProjectID())
                requestRefresh();
        });
        connect(m_store, &AppStore::selectedProjectIDChanged, this, &SnapshotsView::requestRefresh);
    }
}

SnapshotsView::~SnapshotsView() = default;

void SnapshotsView::refresh()
{
    const Project *project = m_store ? m_store->selectedProject() : nullptr;
    m_snapshots = project ? project->snapshots : std::vector<ProjectSnapshot>();
    m_accent = DesignSystem::accentColor(project ? project->accent : AccentColor::electric);
    m_emptyPanel->setVisible(m_snapshots.empty());
    m_grid->setVisible(!m_snapshots.empty());
    std::vector<QUuid> keys;
    keys.reserve(m_snapshots.size());
    for (const ProjectSnapshot &snapshot : m_snapshots)
        keys.push_back(snapshot.id);
    m_grid->setKeys(std::move(keys));
}

SnapshotRow *SnapshotsView::rowFor(const QUuid &snapshot) const
{
    return static_cast<SnapshotRow *>(m_grid->widgetFor(snapshot));
}

void SnapshotsView::save()
{
    if (m_store)
        m_store->createSnapshot();
}

void SnapshotsView::removeSnapshot(const QUuid &snapshot)
{
    if (!m_store)
        return;
    const std::optional<QUuid> projectID = m_store->selectedProjectID();
    if (!projectID)
        return;
    m_store->updateProject(*projectID, [&](Project &project) {
        std::erase_if(project.snapshots, [&](const ProjectSnapshot &candidate) { return candidate.id == snapshot; });
    });
}
