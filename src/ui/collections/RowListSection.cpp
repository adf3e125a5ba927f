/*
 * Builds the shared frame of a row-list section: a title, a hidden empty panel and a CardGrid
 * inside the page's scrolling column. Subclasses supply the rows, their binding and the item lists
 * through the pure virtuals. Store signals all go through requestRefresh, so a hidden page only
 * marks itself stale. refresh asks takeItems for the keys, picks the accent, shows either the grid
 * or the empty panel, and hands the keys to the grid. remove edits the selected project through
 * the store.
 */
#include "ui/collections/RowListSection.h"

#include "ui/collections/CardGrid.h"
#include "ui/widgets/Card.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/EmptyShelfView.h"
#include "ui/widgets/SectionTitle.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

RowListSection::RowListSection(AppStore *store, AppStore::Part shown, const Texts &texts, int rowHeight,
                               QWidget *parent)
    : SectionPage(maximumWidth, 18, parent), m_store(store),
      m_title(new SectionTitle(texts.title, texts.subtitle, texts.action, [this] { act(); })),
      m_grid(new CardGrid(0, rowSpacing)), m_emptyPanel(new Card(0)),
      m_empty(new EmptyShelfView(texts.emptySymbol, texts.emptyTitle, texts.emptyMessage, texts.emptyAction,
                                 [this] { act(); }))
{
    column()->addWidget(m_title);
    m_emptyPanel->setContent(m_empty);
    m_emptyPanel->hide();
    column()->addWidget(m_emptyPanel);

    m_grid->setSlotHeight(rowHeight);
    m_grid->setViewport(scrollArea()->viewport());
    // Puts the grid after the title's action button in the focus order.
    m_grid->setFocusPredecessor(m_title->actionButton());
    m_grid->create = [this](int) { return createRow(); };
    // bind reads m_accent when it is called, not when this lambda is made, so refresh must set the
    // accent before setKeys binds any rows.
    m_grid->bind = [this](QWidget *widget, int index) { bindRow(widget, index, m_accent); };
    column()->addWidget(m_grid);
    column()->addStretch(1);
    // Rows are built only as they near the view, so every scroll step asks the grid to build
    // whatever has come close.
    connect(scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, m_grid, &CardGrid::materialize);

    if (m_store) {
        connect(m_store, &AppStore::projectsReplaced, this, &RowListSection::requestRefresh);
        connect(m_store, &AppStore::projectChanged, this, [this, shown](QUuid id, AppStore::Parts parts) {
            // A change counts only when it touches the shown part or the identity, and only for
            // the selected project. A change to another project, or to a part these rows do not
            // show, is ignored.
            if (parts & (shown | AppStore::Part::identity) && id == m_store->selectedProjectID())
                requestRefresh();
        });
        connect(m_store, &AppStore::selectedProjectIDChanged, this, &RowListSection::requestRefresh);
    }
}

RowListSection::~RowListSection() = default;

void RowListSection::refresh()
{
    const Project *project = m_store ? m_store->selectedProject() : nullptr;
    std::vector<QUuid> keys = takeItems(project);
    // With no project selected, the accent falls back to electric.
    m_accent = DesignSystem::accentColor(project ? project->accent : AccentColor::electric);
    m_emptyPanel->setVisible(keys.empty());
    m_grid->setVisible(!keys.empty());
    // The keys go last, after the accent and the visibility are set, because binding uses both.
    m_grid->setKeys(std::move(keys));
}

void RowListSection::remove(const QUuid &item)
{
    if (!m_store)
        return;
    const std::optional<QUuid> projectID = m_store->selectedProjectID();
    // No selected project means there is no list to remove from.
    if (!projectID)
        return;
    m_store->updateProject(*projectID, [&](Project &project) { erase(project, item); });
}

QWidget *RowListSection::rowWidget(const QUuid &item) const
{
    return m_grid->widgetFor(item);
}
