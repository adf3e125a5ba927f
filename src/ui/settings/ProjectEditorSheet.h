#pragma once
// Edits the selected project in place: every keystroke and every press goes straight into the
// store. There is no cancel; closing keeps what was typed.
#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>

struct Project;
class AppStore;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SymbolTile;

class ProjectEditorSheet : public QDialog {
    Q_OBJECT
public:
    // The symbols offered for a project, in the order shown.
    static QStringList symbols();

    ProjectEditorSheet(AppStore *store, QWidget *parent);

    // Null while no project is selected (the editing column is absent then).
    QLineEdit *nameField() const;
    QLineEdit *subtitleField() const;
    SymbolTile *symbolTile() const;
    // One per accent, in enumeration order.
    QList<QAbstractButton *> accentButtons() const;
    // One per entry of symbols(), in that order.
    QList<QAbstractButton *> symbolButtons() const;
    QToolButton *closeButton() const { return m_close; }
    QPushButton *doneButton() const { return m_done; }

private:
    QHBoxLayout *makeHeader();
    QHBoxLayout *makeFooter();
    // The editing column, made anew for each selected project.
    void rebuildColumn();
    QHBoxLayout *makeIdentityRow(const Project &project);
    QVBoxLayout *makeAccentSection();
    QVBoxLayout *makeSymbolSection();
    void refresh();
    // The project being edited, when it is still selected and still exists.
    bool editSelected(const std::function<void(Project &)> &change);

    QPointer<AppStore> m_store;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QUuid m_columnProject;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_subtitle = nullptr;
    SymbolTile *m_tile = nullptr;
    QList<QAbstractButton *> m_accentButtons;
    QList<QAbstractButton *> m_symbolButtons;
    QToolButton *m_close = nullptr;
    QPushButton *m_done = nullptr;
};
