/*
 * Declares a widget that shows one project, named by an ID fixed at construction, with guarded
 * pointers to the store and session. refresh() re-reads the project in place, and the companion
 * calls it when its list still holds the same IDs in the same order.
 */
#pragma once
// One project in the companion's list: tile, name and subtitle, and a round resume/pause button.
#include <QPointer>
#include <QUuid>
#include <QWidget>

class AppStore;
class SessionController;
class QLabel;
class QToolButton;
class SymbolTile;

class CompanionProjectRow : public QWidget {
    Q_OBJECT
public:
    CompanionProjectRow(AppStore *store, SessionController *session, const QUuid &projectID, QWidget *parent = nullptr);

    QUuid projectID() const { return m_projectID; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QToolButton *actionButton() const { return m_action; }
    void refresh();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void act();

    // QPointer fields read as null once the store or session is destroyed, so the row can outlive
    // either.
    QPointer<AppStore> m_store;
    QPointer<SessionController> m_session;
    QUuid m_projectID;
    SymbolTile *m_tile = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_subtitle = nullptr;
    QToolButton *m_action = nullptr;
    // Set by enterEvent and cleared by leaveEvent, for paintEvent to read.
    bool m_hovered = false;
};
