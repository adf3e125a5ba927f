#pragma once
// The overview's most recent context: the project's first saved folders, tabs and documents, each a
// row that opens the item, and a way to the full lists.
#include "model/RestoreAction.h"
#include "ui/overview/OverviewBlocks.h"
#include "ui/widgets/Card.h"

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class SectionTitle;

// One row of the trail, as built from the project: folders first, then links, then documents.
struct ContextEntry {
    QString symbol;
    DesignSystem::SystemColor color = DesignSystem::SystemColor::blue;
    QString title;
    QString subtitle;
    RestoreAction action;
};
std::vector<ContextEntry> contextEntries(const Project &project);

// Symbol, title over subtitle, and a trailing arrow; long texts end in "…".
class ContextRowButton final : public PlainRowButton {
    Q_OBJECT
public:
    explicit ContextRowButton(QWidget *parent = nullptr);

    void setEntry(const ContextEntry &entry);
    const RestoreAction &action() const { return m_action; }
    SymbolGlyph *symbolView() const { return m_symbol; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

private:
    RestoreAction m_action;
    SymbolGlyph *m_symbol;
    QLabel *m_title;
    QLabel *m_subtitle;
};

class ContextTrail final : public Card {
    Q_OBJECT
public:
    static constexpr int shownRows = 5;
    static constexpr int emptyMinimumHeight = 120;

    explicit ContextTrail(QWidget *parent = nullptr);

    // Shows the first rows of the project; the row widgets are kept and refilled.
    void showProject(const Project &project);
    void setOpener(std::function<void(const RestoreAction &)> open) { m_open = std::move(open); }

    SectionTitle *heading() const { return m_heading; }
    // The rows in use, in order.
    QList<ContextRowButton *> rows() const;
    QPushButton *viewAllButton() const { return m_viewAll; }
    // "Add your first item …", shown instead of the rows when there is nothing to list.
    QLabel *emptyLabel() const { return m_empty; }

signals:
    void viewAllRequested();

private:
    SectionTitle *m_heading;
    QWidget *m_list;
    QList<ContextRowButton *> m_rows;
    int m_used = 0;
    QPushButton *m_viewAll;
    QLabel *m_empty;
    std::function<void(const RestoreAction &)> m_open;
};
