#pragma once
// One kind of saved item of the selected project (folders, browser tabs, commands or documents):
// the heading, the capture invitation for folders and tabs, and a card per item or the empty view.
#include "store/AppStore.h"
#include "store/ShelfItems.h"
#include "ui/collections/ResourceCard.h"
#include "ui/collections/SectionPage.h"
#include "ui/widgets/Card.h"

#include <QMessageBox>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

class AppStore;
class CaptureSuggestionCard;
class CardGrid;
class EmptyShelfView;
class SectionTitle;
class SessionController;
struct CommandItem;
struct Project;

class CollectionSectionView : public SectionPage {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 1120;
    static constexpr int minimumCardWidth = 288;
    static constexpr int gridSpacing = 14;

    CollectionSectionView(AppStore *store, SessionController *session, AddItemKind kind, QWidget *parent = nullptr);
    ~CollectionSectionView() override;

    AddItemKind kind() const { return m_kind; }

    SectionTitle *sectionTitle() const { return m_title; }
    // Null for commands and documents.
    CaptureSuggestionCard *suggestion() const { return m_suggestion; }
    EmptyShelfView *emptyView() const { return m_empty; }
    QWidget *emptyPanel() const { return m_emptyPanel; }
    CardGrid *grid() const { return m_grid; }
    // The card of the item, when it has been built (cards are built as they scroll into view).
    ResourceCard *cardFor(const QUuid &item) const;
    // What the card of the item at index shows, built or not.
    ResourceCard::Content describe(int index) const;
    // The question on screen (removing a command whose job runs, or running it again), if any.
    QMessageBox *prompt() const { return m_prompt; }

signals:
    void addItemRequested(AddItemKind kind);
    void editItemRequested(AddItemKind kind, QUuid item);

protected:
    void refresh() override;
    void projectChanged(QUuid id, AppStore::Parts parts);

private:
    QWidget *makeCard(int index);
    void connectCard(ResourceCard *card);
    int itemCount() const;
    QUuid itemId(int index) const;
    void open(const QUuid &item, bool editSpot);
    // The item's path, address or command.
    std::optional<QString> valueOf(const QUuid &item) const;
    void copy(const QUuid &item);
    void reveal(const QUuid &item);
    void remove(const QUuid &item);
    void removeNow(const QUuid &item);
    bool runningJob(const QUuid &item) const;
    QMessageBox *makePrompt(const QString &question, const QString &detail);
    void askToRestart(const CommandItem &command);
    void stopJob(const QUuid &item);
    void restartJob(const QUuid &item);
    void setOpensOnResume(const QUuid &item, bool opens);
    void revealLog(const QUuid &item);
    void toggleManagedJob(const QUuid &item);

    QPointer<AppStore> m_store;
    QPointer<SessionController> m_session;
    AddItemKind m_kind;
    SectionTitle *m_title;
    CaptureSuggestionCard *m_suggestion = nullptr;
    CardGrid *m_grid;
    Card *m_emptyPanel;
    EmptyShelfView *m_empty;
    // The selected project as of the last refresh; the cards describe it.
    std::unique_ptr<Project> m_project;
    QPointer<QMessageBox> m_prompt;
};
