#pragma once
// The three screens of the floating quick panel: the break prompt, the return view and the
// capture review. Each reads the store live and asks to be closed through closeRequested().
#include "capture/CaptureDraft.h"
#include "capture/CaptureContext.h"
#include "model/ProjectRecords.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AppStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SessionController;

class QuickPanelScreen : public QWidget {
    Q_OBJECT
public:
    // The panel's title for this screen.
    virtual QString panelTitle() const = 0;
    // The widget that takes keyboard focus when the panel comes forward.
    virtual QWidget *initialFocus() const { return nullptr; }

signals:
    void closeRequested();

protected:
    QuickPanelScreen(AppStore *store, int width, QWidget *parent);
    QVBoxLayout *stack() const { return m_stack; }
    // The bold heading with its symbol.
    QLabel *addHeading(const QString &symbol, const QString &text);
    QLabel *addProjectName(const Project &project);
    // Flexible space, then the buttons; Escape presses cancel, Return presses the enabled default.
    void addButtonRow(const QList<QPushButton *> &leading, QPushButton *cancel, QPushButton *defaultButton);

    QPointer<AppStore> m_store;

private:
    QVBoxLayout *m_stack;
};

class BreakPromptView final : public QuickPanelScreen {
    Q_OBJECT
public:
    // project: a copy taken when the prompt opened.
    BreakPromptView(AppStore *store, SessionController *session, Project project, QWidget *parent = nullptr);

    QString panelTitle() const override;
    QWidget *initialFocus() const override;

    QLineEdit *noteField() const { return m_note; }
    QComboBox *targetChoice() const { return m_target; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *pauseButton() const { return m_pause; }
    QPushButton *cancelButton() const { return m_cancel; }
    QUuid projectID() const { return m_project.id; }

    // "Pause Project": a break with the note and target; closes on success, else says why.
    void pauseProject();

private:
    void refreshEnabled();

    QPointer<SessionController> m_session;
    Project m_project;
    QLineEdit *m_note;
    QComboBox *m_target;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_pause;
};

class ReturnView final : public QuickPanelScreen {
    Q_OBJECT
public:
    ReturnView(AppStore *store, SessionController *session, QUuid projectID, QWidget *parent = nullptr);

    QString panelTitle() const override;
    QWidget *initialFocus() const override;

    QLabel *headingLabel() const { return m_heading; }
    QLabel *noteLabel() const { return m_note; }
    QLabel *feedbackLabel() const { return m_feedback; }
    QPushButton *doneButton() const { return m_done; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *openButton() const { return m_open; }
    // Whether the view has anything to show: the project exists and has a return marker.
    bool hasContent() const { return m_hasContent; }

    void refresh();

private:
    void openTarget();

    QPointer<SessionController> m_session;
    QUuid m_projectID;
    QLabel *m_heading;
    QLabel *m_name;
    QLabel *m_note;
    QLabel *m_feedback;
    QPushButton *m_done;
    QPushButton *m_retry;
    QPushButton *m_open;
    std::optional<QUuid> m_openTarget;
    bool m_hasContent = false;
};

class CaptureReviewView final : public QuickPanelScreen {
    Q_OBJECT
public:
    using ContextReader = std::function<QCoro::Task<CaptureContext::Result>()>;

    // Starts reading at once.
    CaptureReviewView(AppStore *store, ContextReader reader, QWidget *parent = nullptr);

    QString panelTitle() const override;
    QWidget *initialFocus() const override;

    bool isReading() const { return !m_draft.has_value(); }
    const std::optional<CaptureDraft> &draft() const { return m_draft; }
    QLineEdit *nameField() const { return m_name; }
    // The rows' checkboxes, in item order.
    const std::vector<QCheckBox *> &itemBoxes() const { return m_boxes; }
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *errorsLabel() const { return m_errors; }
    // What the scan could not see (a file manager that does not share its folders).
    QLabel *notesLabel() const { return m_notes; }
    QPushButton *scanAgainButton() const { return m_scanAgain; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *readingCancelButton() const { return m_readingCancel; }

    void scanAgain();
    // "Create Shelf": saves the draft; closes when a shelf was made.
    void create();

private:
    void startReading();
    void showDraft(const CaptureContext::Result &result);
    void refreshEnabled();
    // The boxes follow the draft's ticks after a rename.
    void refreshTicks();

    ContextReader m_reader;
    std::optional<CaptureDraft> m_draft;
    int m_scanGeneration = 0;
    QStackedWidget *m_pages;
    QPushButton *m_readingCancel;
    QLineEdit *m_name;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    std::vector<QCheckBox *> m_boxes;
    QLabel *m_empty;
    QLabel *m_errors;
    QLabel *m_notes;
    QPushButton *m_scanAgain;
    QPushButton *m_cancel;
    QPushButton *m_create;
};
