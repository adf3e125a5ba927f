#pragma once
// The sheet in which the user adds a folder, browser tab, command or document to the selected
// project by hand, or edits one already there. Nothing reaches the store until the confirm button.
#include "store/ShelfItems.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class AppStore;
class FormGroup;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;

class AddItemView : public QDialog {
    Q_OBJECT
public:
    // Adding: opens on initialKind, all fields empty.
    AddItemView(AppStore *store, AddItemKind initialKind, QWidget *parent = nullptr);
    // Editing the selected project's item of that kind: fields filled from it, the kind fixed.
    AddItemView(AppStore *store, AddItemKind kind, QUuid item, QWidget *parent = nullptr);

    // Picks one location: a folder for AddItemKind::folder, a file for AddItemKind::document.
    // None when the user cancels. The default asks through the desktop's file dialog.
    using Chooser = std::function<std::optional<QString>(AddItemKind kind, QWidget *parent)>;
    void setChooser(Chooser chooser);

    bool isEditing() const { return !m_item.isNull(); }
    AddItemKind kind() const { return m_kind; }
    // The fields as they stand.
    ItemDraft draft() const;

    QLabel *heading() const { return m_heading; }
    QLabel *subheading() const { return m_subheading; }
    // One per kind, in AddItemKinds::allCases() order.
    QList<QAbstractButton *> kindButtons() const { return m_kindButtons; }
    QLabel *titleCaption() const { return m_titleCaption; }
    QLineEdit *titleField() const { return m_title; }
    QLabel *valueCaption() const { return m_valueCaption; }
    QLineEdit *valueField() const { return m_value; }
    QPushButton *chooseButton() const { return m_choose; }
    QLineEdit *workingDirectoryField() const { return m_workingDirectory; }
    QPushButton *workingDirectoryChooseButton() const { return m_chooseWorkingDirectory; }
    // "Run in:" the terminal window or the background.
    QRadioButton *terminalChoice() const { return m_terminal; }
    QRadioButton *backgroundChoice() const { return m_background; }
    QAbstractButton *runOnRestoreSwitch() const { return m_runOnRestore; }
    // Shown for a background command only.
    QAbstractButton *suspendOnPauseSwitch() const { return m_suspendOnPause; }
    QLabel *noteLabel() const { return m_note; }
    QLabel *problemLabel() const { return m_problem; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }
    QToolButton *closeButton() const { return m_close; }

private:
    void build();
    QWidget *makeHeader();
    QWidget *makeForm();
    QWidget *makeFooter();
    void fill(const ItemDraft &draft);
    void setKind(AddItemKind kind);
    // Labels, visibility and the confirm button for the current kind and fields.
    void refresh();
    void chooseValue();
    void chooseWorkingDirectory();
    void confirm();

    QPointer<AppStore> m_store;
    AddItemKind m_kind;
    QUuid m_item;    // null while adding
    QUuid m_project; // the project the edited item belongs to
    Chooser m_chooser;

    QLabel *m_heading = nullptr;
    QLabel *m_subheading = nullptr;
    QToolButton *m_close = nullptr;
    QList<QAbstractButton *> m_kindButtons;
    QLabel *m_titleCaption = nullptr;
    QLineEdit *m_title = nullptr;
    QLabel *m_valueCaption = nullptr;
    QLineEdit *m_value = nullptr;
    QPushButton *m_choose = nullptr;
    QWidget *m_commandOptions = nullptr;
    QLineEdit *m_workingDirectory = nullptr;
    QPushButton *m_chooseWorkingDirectory = nullptr;
    QRadioButton *m_terminal = nullptr;
    QRadioButton *m_background = nullptr;
    QAbstractButton *m_runOnRestore = nullptr;
    FormGroup *m_backgroundOptions = nullptr;
    QAbstractButton *m_suspendOnPause = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};
