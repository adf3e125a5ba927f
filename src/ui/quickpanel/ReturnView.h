#pragma once
// The quick panel's return view: the note left at a break and the place to pick up from.
#include "ui/quickpanel/QuickPanelScreen.h"

#include <QPointer>
#include <QUuid>

#include <optional>

class SessionController;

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
