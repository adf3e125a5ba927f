#pragma once
// What the screens of the floating quick panel share: a fixed-width column with a heading, the
// project's name and a row of buttons. Each screen reads the store live and asks to be closed
// through closeRequested().
#include "model/ProjectRecords.h"
#include "ui/widgets/DesignSystem.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AppStore;
class QLabel;
class QPushButton;
class QVBoxLayout;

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
    static constexpr int promptWidth = 420;

    QuickPanelScreen(AppStore *store, int width, QWidget *parent);
    QVBoxLayout *stack() const { return m_stack; }
    // The bold heading with its symbol.
    QLabel *addHeading(const QString &symbol, const QString &text);
    QLabel *addProjectName(const Project &project);
    // A word-wrapped plain-text label in the secondary colour.
    static QLabel *secondaryLabel(const QString &text, DesignSystem::TextStyle style);
    // Flexible space, then the buttons; Escape presses cancel, Return presses the enabled default.
    void addButtonRow(const QList<QPushButton *> &leading, QPushButton *cancel, QPushButton *defaultButton);

    QPointer<AppStore> m_store;

private:
    QVBoxLayout *m_stack;
};
