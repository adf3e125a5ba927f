/*
 * Hosts one SpotReaderView in a top-level window that owns the reader the view draws from. The
 * destructor removes the view before the unique_ptr member releases the reader. closeForGood and a
 * user close both go through announceClosing, so closing fires at most once in either order.
 */
#include "reader/SpotReaderWindow.h"

#include "reader/SpotReader.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

SpotReaderWindow::SpotReaderWindow(std::unique_ptr<SpotReader> reader, SpotReaderView::SaveAction save, QWidget *parent)
    : QWidget(parent, Qt::Window), m_reader(std::move(reader)),
      m_view(new SpotReaderView(m_reader.get(), std::move(save)))
{
    setWindowTitle(m_reader->name());
    setMinimumSize(510, 350);
    resize(760, 620);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Centres on the primary screen's usable area; rect() already has the 760×620 size set above,
    // so that frame is what gets centred.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

SpotReaderWindow::~SpotReaderWindow()
{
    // The view shows the reader's PDF and player: it goes before them.
    delete m_view;
    m_view = nullptr;
}

void SpotReaderWindow::bringForward()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void SpotReaderWindow::closeForGood()
{
    const QPointer<SpotReaderWindow> self(this);
    close();
    if (self)
        announceClosing();
}

void SpotReaderWindow::announceClosing()
{
    // std::exchange sets the flag and returns its old value, so a closeEvent after closeForGood
    // returns here without a second emit.
    if (std::exchange(m_closingAnnounced, true))
        return;
    emit closing();
}

void SpotReaderWindow::closeEvent(QCloseEvent *event)
{
    announceClosing();
    event->accept();
}
