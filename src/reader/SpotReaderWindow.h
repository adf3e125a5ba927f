#pragma once
// A top-level window around one reader: titled with the document's name, closable, minimisable and
// resizable. It owns its reader and its contents.
#include "reader/SpotReaderView.h"

#include <QWidget>

#include <memory>

class SpotReader;

class SpotReaderWindow : public QWidget {
    Q_OBJECT

public:
    SpotReaderWindow(std::unique_ptr<SpotReader> reader, SpotReaderView::SaveAction save, QWidget *parent = nullptr);
    ~SpotReaderWindow() override;

    SpotReader *reader() const { return m_reader.get(); }
    SpotReaderView *view() const { return m_view; }

    // Back from the minimised state, in front and active.
    void bringForward();
    // Closes the window for good: closing() is emitted also for a window that was never shown,
    // which gets no close event.
    void closeForGood();

signals:
    // Emitted once, when the window is about to close (by the user or by the registry).
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void announceClosing();

    std::unique_ptr<SpotReader> m_reader;
    SpotReaderView *m_view;
    bool m_closingAnnounced = false;
};
