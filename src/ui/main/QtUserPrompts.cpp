#include "ui/main/QtUserPrompts.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>

#include <memory>

UserPrompts::QuitChoice QtUserPrompts::askQuitWithoutSaving(const QString &message, const QString &informativeText)
{
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setInformativeText(informativeText);
    QPushButton *keep = box.addButton(QStringLiteral("Keep Working"), QMessageBox::RejectRole);
    QPushButton *quit = box.addButton(QStringLiteral("Quit Without Saving Changes"), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == quit ? QuitChoice::quitWithoutSaving : QuitChoice::keepWorking;
}

std::optional<QString> QtUserPrompts::chooseSaveLocation(const QString &proposedName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(),
                                                        folder + QLatin1Char('/') + proposedName,
                                                        QStringLiteral("JSON (*.json)"));
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

void QtUserPrompts::showError(const QString &message)
{
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.addButton(QMessageBox::Ok);
    box.exec();
}

QCoro::Task<bool> QtUserPrompts::confirmCommand(QString title, QString commandLine)
{
    // Awaited rather than exec()'d, so the event loop (and the running resume) keeps going. No parent:
    // a window closing meanwhile must not take the box with it, or the answer would never come.
    QPointer<QMessageBox> box = new QMessageBox();
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(QMessageBox::Question);
    box->setText(QStringLiteral("Run %1?").arg(title));
    box->setInformativeText(commandLine);
    QPushButton *run = box->addButton(QStringLiteral("Run Command"), QMessageBox::AcceptRole);
    QPushButton *skip = box->addButton(QStringLiteral("Skip"), QMessageBox::RejectRole);
    box->setDefaultButton(run);
    box->setEscapeButton(skip);
    box->open();
    co_await qCoro(box.data(), &QMessageBox::finished);
    if (!box)
        co_return false;
    const bool confirmed = box->clickedButton() == run;
    box->deleteLater();
    co_return confirmed;
}
