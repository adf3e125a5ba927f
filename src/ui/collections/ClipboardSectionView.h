#pragma once
// The selected project's private clipboard trail: a row per clip with copy and remove, or the
// empty view inviting a first capture.
#include "model/ProjectRecords.h"
#include "ui/collections/RowListSection.h"

#include <QUuid>

#include <vector>

class ClipRow;

class ClipboardSectionView : public RowListSection {
    Q_OBJECT
public:
    explicit ClipboardSectionView(AppStore *store, QWidget *parent = nullptr);

    // The row of the clip, once built.
    ClipRow *rowFor(const QUuid &clip) const;

protected:
    void act() override;
    QWidget *createRow() override;
    void bindRow(QWidget *row, int index, const QColor &accent) override;
    std::vector<QUuid> takeItems(const Project *project) override;
    void erase(Project &project, const QUuid &clip) override;

private:
    std::vector<ClipboardClip> m_clips;
};
