#include "ui/collections/ClipboardSectionView.h"

#include "model/ProjectRecords.h"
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

ClipboardSectionView::ClipboardSectionView(AppStore *store, QWidget *parent)
    : SectionPage(maximumWidth, 18, parent), m_store(store),
      m_title(new SectionTitle(QStringLiteral("Project Clipboard"),
                               QStringLiteral("A private clipboard trail captured only for this project"),
                               QStringLiteral("Capture Current"), [this] { capture(); })),
      m_grid(new CardGrid(0, rowSpacing)), m_emptyPanel(new Card(0)),
      m_empty(new EmptyShelfView(QStringLiteral("doc.on.clipboard"), QStringLiteral("Your project clipboard is empty"),
                                 QStringLiteral("Capture useful snippets without mixing them into a global clipboard "
                                                "history."),
                                 QStringLiteral("Capture Current Clipboard"), [this] { capture(); }))
{
    column()->addWidget(m_title);
    m_emptyPanel->setContent(m_empty);
    m_emptyPanel->hide();
    column()->addWidget(m_emptyPanel);

    m_grid->setSlotHeight(ClipRow::standardHeight());
    m_grid->setViewport(scrollArea()->viewport());
    m_grid->setFocusPredecessor(m_title->actionButton());
    m_grid->create = [this](int) {
        auto *row = new ClipRow;
        connect(row, &ClipRow::copyRequested, this, [this, row] {
            if (m_store)
                m_store->copyToClipboard(row->clip().text);
        });
        connect(row, &ClipRow::removeRequested, this, [this, row] { removeClip(row->clipId()); });
        return row;
    };
    m_grid->bind = [this](QWidget *widget, int index) {
        static_cast<ClipRow *>(widget)->setClip(m_clips[size_t(index)], m_accent);
    };
    column()->addWidget(m_grid);
    column()->addStretch(1);
    connect(scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, m_grid, &CardGrid::materialize);

    if (m_store) {
        connect(m_store, &AppStore::projectsReplaced, this, &ClipboardSectionView::requestRefresh);
        connect(m_store, &AppStore::projectChanged, this, [this](QUuid id, AppStore::Parts parts) {
            if (parts & (AppStore::Part::clips | AppStore::Part::identity) && id == m_store->selectedProjectID())
                requestRefresh();
        });
        connect(m_store, &AppStore::selectedProjectIDChanged, this, &ClipboardSectionView::requestRefresh);
    }
}

ClipboardSectionView::~ClipboardSectionView() = default;

void ClipboardSectionView::refresh()
{
    const Project *project = m_store ? m_store->selectedProject() : nullptr;
    m_clips = project ? project->clips : std::vector<ClipboardClip>();
    m_accent = DesignSystem::accentColor(project ? project->accent : AccentColor::electric);
    m_emptyPanel->setVisible(m_clips.empty());
    m_grid->setVisible(!m_clips.empty());
    std::vector<QUuid> keys;
    keys.reserve(m_clips.size());
    for (const ClipboardClip &clip : m_clips)
        keys.push_back(clip.id);
    m_grid->setKeys(std::move(keys));
}

ClipRow *ClipboardSectionView::rowFor(const QUuid &clip) const
{
    return static_cast<ClipRow *>(m_grid->widgetFor(clip));
}

void ClipboardSectionView::capture()
{
    if (m_store)
        m_store->captureClipboard(std::nullopt, AppStore::Announce::yes);
}

void ClipboardSectionView::removeClip(const QUuid &clip)
{
    if (!m_store)
        return;
    const std::optional<QUuid> projectID = m_store->selectedProjectID();
    if (!projectID)
        return;
    m_store->updateProject(*projectID, [&](Project &project) {
        std::erase_if(project.clips, [&](const ClipboardClip &candidate) { return candidate.id == clip; });
    });
}
