#pragma once
// The quick panel's capture review: what is open on screen, ticked, named and made into a shelf.
#include "capture/CaptureDraft.h"
#include "capture/CaptureContext.h"
#include "ui/quickpanel/QuickPanelScreen.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QStackedWidget;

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
