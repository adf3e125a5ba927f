#pragma once
// The selected project's private clipboard trail: a row per clip with copy and remove, or the
// empty view inviting a first capture.
#include "model/ProjectRecords.h"
#include "ui/collections/SectionPage.h"
#include "ui/widgets/Card.h"

#include <QPointer>
#include <QUuid>

#include <vector>

class AppStore;
class CardGrid;
class ClipRow;
class EmptyShelfView;
class SectionTitle;

class ClipboardSectionView : public SectionPage {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 920;
    static constexpr int rowSpacing = 10;

    explicit ClipboardSectionView(AppStore *store, QWidget *parent = nullptr);
    ~ClipboardSectionView() override;

    SectionTitle *sectionTitle() const { return m_title; }
    EmptyShelfView *emptyView() const { return m_empty; }
    QWidget *emptyPanel() const { return m_emptyPanel; }
    CardGrid *grid() const { return m_grid; }
    // The row of the clip, once built.
    ClipRow *rowFor(const QUuid &clip) const;

protected:
    void refresh() override;

private:
    void capture();
    void removeClip(const QUuid &clip);

    QPointer<AppStore> m_store;
    SectionTitle *m_title;
    CardGrid *m_grid;
    Card *m_emptyPanel;
    EmptyShelfView *m_empty;
    std::vector<ClipboardClip> m_clips;
    QColor m_accent;
};
