#include "ui/main/QtUserPrompts.h"

#include "ui/main/WorkspaceWindow.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

constexpr Qt::WindowFlags dialogFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Places its prompt each time it shows; a child of the prompt.
class PromptPlacer : public QObject {
public:
    PromptPlacer(QWidget *prompt, QWidget *owner) : QObject(prompt), m_prompt(prompt), m_owner(owner)
    {
        prompt->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_prompt || event->type() != QEvent::Show || event->spontaneous())
            return false;
        // A message box settles its size in its own show handler, so that runs first; the window is
        // mapped only after this event, so moving it here never shows a jump.
        m_prompt->removeEventFilter(this);
        QCoreApplication::sendEvent(m_prompt, event);
        m_prompt->installEventFilter(this);
        PromptWindows::centreOver(m_prompt,
                                  m_prompt->parentWidget() ? m_prompt->parentWidget()->window() : m_owner.data());
        // Once mapped, in front of whatever opened meanwhile (a resume keeps opening windows), with
        // the keyboard.
        QTimer::singleShot(0, this, [this] {
            if (m_prompt->isVisible()) {
                m_prompt->raise();
                m_prompt->activateWindow();
            }
        });
        return true;
    }

private:
    QWidget *m_prompt;
    QPointer<QWidget> m_owner;
};

bool onScreen(const QWidget *window)
{
    return window->isVisible() && !window->isMinimized();
}

} // namespace

QWidget *PromptWindows::frontMainWindow()
{
    auto *active = qobject_cast<WorkspaceWindow *>(QApplication::activeWindow());
    if (active && onScreen(active))
        return active;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<WorkspaceWindow *>(window) && onScreen(window))
            return window;
    }
    return nullptr;
}

QWidget *PromptWindows::owner()
{
    WorkspaceWindow *hidden = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("quickPanel") && window->isVisible())
            return window;
        if (auto *main = qobject_cast<WorkspaceWindow *>(window))
            hidden = main;
    }
    if (QWidget *front = frontMainWindow())
        return front;
    if (!hidden)
        return nullptr;
    hidden->setWindowState(hidden->windowState() & ~Qt::WindowMinimized);
    hidden->show();
    hidden->raise();
    return hidden;
}

void PromptWindows::attach(QWidget *prompt)
{
    // A question the application asks on its own often comes while other programs are still opening
    // windows (a resume): it stays above them until answered. A sheet of a view is where the user is
    // working and stays with its window.
    const Qt::WindowFlags flags = prompt->parentWidget() ? dialogFlags : dialogFlags | Qt::WindowStaysOnTopHint;
    if (prompt->windowFlags() != flags)
        prompt->setWindowFlags(flags);
    QWidget *window = prompt->parentWidget() ? nullptr : owner();
    if (window) {
        window->winId();
        prompt->winId();
        prompt->windowHandle()->setTransientParent(window->windowHandle());
    }
    if (!prompt->findChild<PromptPlacer *>(QString(), Qt::FindDirectChildrenOnly))
        new PromptPlacer(prompt, window);
}

QRect PromptWindows::centred(const QRect &parentFrame, const QSize &frame, const QRect &available)
{
    QRect placed(QPoint(), frame);
    placed.moveCenter(parentFrame.center());
    if (available.isEmpty())
        return placed;
    // Inside the screen, the top-left corner (with the title bar) first when it does not fit.
    placed.moveLeft(std::max(available.left(), std::min(placed.left(), available.right() + 1 - placed.width())));
    placed.moveTop(std::max(available.top(), std::min(placed.top(), available.bottom() + 1 - placed.height())));
    return placed;
}

void PromptWindows::centreOver(QWidget *window, const QWidget *over)
{
    QScreen *screen = over ? over->screen() : window->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect parentFrame = over && onScreen(over) ? over->frameGeometry() : available;
    QSize frame = window->frameGeometry().size();
    // Not mapped yet, the window has no frame of its own; the one over it has the same decoration.
    if (!window->isVisible() && over && frame == window->size())
        frame += over->frameGeometry().size() - over->size();
    window->move(centred(parentFrame, frame, available).topLeft());
}

UserPrompts::QuitChoice QtUserPrompts::askQuitWithoutSaving(const QString &message, const QString &informativeText)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setInformativeText(informativeText);
    QPushButton *keep = box.addButton(QStringLiteral("Keep Working"), QMessageBox::RejectRole);
    QPushButton *quit = box.addButton(QStringLiteral("Quit Without Saving Changes"), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    PromptWindows::attach(&box);
    box.exec();
    return box.clickedButton() == quit ? QuitChoice::quitWithoutSaving : QuitChoice::keepWorking;
}

std::optional<QString> QtUserPrompts::chooseSaveLocation(const QString &proposedName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QFileDialog dialog(nullptr, QString(), folder + QLatin1Char('/') + proposedName, QStringLiteral("JSON (*.json)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    PromptWindows::attach(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void QtUserPrompts::showError(const QString &message)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.addButton(QMessageBox::Ok);
    PromptWindows::attach(&box);
    box.exec();
}

QCoro::Task<bool> QtUserPrompts::confirmCommand(QString title, QString commandLine)
{
    // Awaited rather than exec()'d, so the event loop (and the running resume) keeps going. No parent,
    // only a transient owner: a window closing meanwhile must not take the box with it, or the answer
    // would never come.
    QPointer<QMessageBox> box = new QMessageBox();
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(QMessageBox::Question);
    box->setText(QStringLiteral("Run %1?").arg(title));
    box->setInformativeText(commandLine);
    QPushButton *run = box->addButton(QStringLiteral("Run Command"), QMessageBox::AcceptRole);
    QPushButton *skip = box->addButton(QStringLiteral("Skip"), QMessageBox::RejectRole);
    box->setDefaultButton(run);
    box->setEscapeButton(skip);
    PromptWindows::attach(box);
    box->open();
    co_await qCoro(box.data(), &QMessageBox::finished);
    if (!box)
        co_return false;
    const bool confirmed = box->clickedButton() == run;
    box->deleteLater();
    co_return confirmed;
}
