#pragma once
// The quick panel's break prompt: a note and where to come back to, then Pause Project.
#include "ui/quickpanel/QuickPanelScreen.h"

#include <QPointer>

class QComboBox;
class QLineEdit;
class SessionController;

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
