#pragma once
// A section of the selected project shown as a list of rows (its clips, its snapshots): a title with
// one action, a row per item built once it scrolls near the view, or an empty view inviting a first
// item. It follows only the part of the project its rows show.
#include "store/AppStore.h"
#include "ui/collections/SectionPage.h"
#include "ui/widgets/Card.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <vector>

class CardGrid;
class EmptyShelfView;
class SectionTitle;

class RowListSection : public SectionPage {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 920;
    static constexpr int rowSpacing = 10;

    struct Texts {
        QString title;
        QString subtitle;
        QString action;
        QString emptySymbol;
        QString emptyTitle;
        QString emptyMessage;
        QString emptyAction;
    };

    ~RowListSection() override;

    SectionTitle *sectionTitle() const { return m_title; }
    EmptyShelfView *emptyView() const { return m_empty; }
    QWidget *emptyPanel() const { return m_emptyPanel; }
    CardGrid *grid() const { return m_grid; }

protected:
    // shown: the part of a project the rows show; rowHeight: the height of every row.
    RowListSection(AppStore *store, AppStore::Part shown, const Texts &texts, int rowHeight, QWidget *parent);

    // What the buttons of the title and of the empty view do.
    virtual void act() = 0;
    // A row not bound to an item yet; the grid adopts it.
    virtual QWidget *createRow() = 0;
    virtual void bindRow(QWidget *row, int index, const QColor &accent) = 0;
    // Keeps a copy of the project's items (none without a project); their ids, in order.
    virtual std::vector<QUuid> takeItems(const Project *project) = 0;
    // Drops the item from the project's list.
    virtual void erase(Project &project, const QUuid &item) = 0;

    void refresh() final;
    // Removes the item from the selected project.
    void remove(const QUuid &item);
    QWidget *rowWidget(const QUuid &item) const;
    QPointer<AppStore> m_store;

private:
    SectionTitle *m_title;
    CardGrid *m_grid;
    Card *m_emptyPanel;
    EmptyShelfView *m_empty;
    QColor m_accent;
};
