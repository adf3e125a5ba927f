#pragma once
// "Find It Again": a question about a document seen before, answered from every project's document
// history, newest first, each result with a button that opens it. The options hold the two
// history switches and the command that clears the whole history.
#include "history/HistoryIndex.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class AppStore;
class DocumentHistory;
class EmptyShelfView;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SessionController;
class ToggleSwitch;

class FindAgainView : public QDialog {
    Q_OBJECT
public:
    static constexpr size_t resultLimit = 100;

    // history may be null: nothing is observed and the switches only change the settings.
    FindAgainView(AppStore *store, SessionController *session, DocumentHistory *history, QWidget *parent = nullptr);

    QLineEdit *questionField() const { return m_question; }
    QToolButton *optionsButton() const { return m_optionsButton; }
    QWidget *optionsPanel() const { return m_options; }
    ToggleSwitch *rememberSwitch() const { return m_remember; }
    ToggleSwitch *observeSwitch() const { return m_observe; }
    QPushButton *clearButton() const { return m_clear; }
    EmptyShelfView *emptyState() const { return m_empty; }
    // The shown results, top to bottom.
    const std::vector<HistoryMatch> &results() const { return m_results; }
    // The Open (or Unavailable) button of the result row at index.
    QPushButton *openButton(size_t index) const;

    // Asks before clearing the whole history; clears on "Clear History".
    void confirmClear();
    // Opens a result: selects its project and opens the document through the shelf.
    void openResult(const HistoryMatch &match);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildOptions();
    void refresh();
    void refreshOptions();
    QWidget *makeRow(const HistoryMatch &match);

    QPointer<AppStore> m_store;
    QPointer<SessionController> m_session;
    QPointer<DocumentHistory> m_history;
    QLineEdit *m_question;
    QToolButton *m_optionsButton = nullptr;
    QWidget *m_options = nullptr;
    ToggleSwitch *m_remember = nullptr;
    ToggleSwitch *m_observe = nullptr;
    QPushButton *m_clear = nullptr;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    EmptyShelfView *m_empty;
    std::optional<HistoryIndex> m_index; // rebuilt when the projects change
    std::vector<HistoryMatch> m_results;
    std::vector<QPushButton *> m_openButtons;
};
