#pragma once
// The selected project's saved folders that are missing, each with "Reconnect Folder…", and the
// sheet that previews and applies the reconnect. Hidden while no folder is missing; looked at again
// when the projects change, when the application becomes active and when disks come and go.
#include "repair/FolderRepair.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class AppStore;
class CardGrid;
class QLabel;
class QScrollArea;
class QPushButton;
class QVBoxLayout;

// Reconnecting one folder: choose where it lives now, see every saved path that would change,
// confirm.
class ReconnectView : public QDialog {
    Q_OBJECT
public:
    // chooseFolder asks the user for a folder ("" when cancelled); tests pass their own.
    using FolderChooser = std::function<QString(QWidget *parent)>;
    ReconnectView(AppStore *store, QUuid projectID, FolderItem folder, QWidget *parent = nullptr);

    void setFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }
    const std::optional<FolderRepair> &plan() const { return m_plan; }
    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *reconnectButton() const { return m_reconnect; }
    QLabel *messageLabel() const { return m_message; }

    // Builds the preview for a chosen destination from the project as the store has it now.
    void choose(const QString &destination);
    // Applies the previewed plan; closes on success, shows the refusal and drops the plan otherwise.
    void reconnect();

private:
    void refresh();

    QPointer<AppStore> m_store;
    QUuid m_projectID;
    FolderItem m_folder;
    FolderChooser m_chooser;
    std::optional<FolderRepair> m_plan;
    QPushButton *m_choose;
    QPushButton *m_reconnect;
    QLabel *m_message;
    QLabel *m_hint;
    QLabel *m_count;
    QWidget *m_changes;
    QVBoxLayout *m_changeRows;
    QLabel *m_caption;
};

class RepairShelfView : public QWidget {
    Q_OBJECT
public:
    explicit RepairShelfView(AppStore *store, QWidget *parent = nullptr);

    // The rows' folders, in the project's order.
    const std::vector<FolderItem> &missing() const { return m_missing; }
    // Opens the reconnect sheet for one of them.
    ReconnectView *openReconnect(const FolderItem &folder);

    void refresh();
    // Refreshes now if store changes arrived while the screen holding the view was put aside.
    void catchUp();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

signals:
    // Whether any folder is missing changed.
    void missingChanged(bool any);

private:
    // Refreshes, or waits while hidden behind another section: checking every folder on disk and
    // laying out a row for each missing one is work nobody would see.
    void follow();
    // Rows are built as they come into the view of the scroll area around, if any.
    void followScrollArea();
    void resizePage();

    static constexpr int rowSpacing = 8;

    QPointer<AppStore> m_store;
    CardGrid *m_grid;
    std::optional<int> m_rowHeight;
    QPointer<QScrollArea> m_area;
    bool m_stale = false;
    std::vector<FolderItem> m_missing;
    std::optional<QUuid> m_projectID;
    QTimer m_mountWatch; // disks mounted or unmounted
    QByteArray m_mounts;
};
