#pragma once
// The contents of a reader window: page navigation and the PDF, or the player with its controls;
// the note with "Pin This Spot"; the status line with "Remove Pin".
#include "model/SessionRecords.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class SpotReader;

class SpotReaderView : public QWidget {
    Q_OBJECT

public:
    // Stores the pin (none removes it); throws a UserFacingError when it cannot.
    using SaveAction = std::function<void(std::optional<DocumentSpot> spot)>;

    SpotReaderView(SpotReader *reader, SaveAction save, QWidget *parent = nullptr);

    // The pin action: saves, then shows what happened in the status line.
    void persist(std::optional<DocumentSpot> spot);
    // "Pin This Spot": the place on screen, if there is one yet.
    void pinCurrentSpot();
    // The page field's text was submitted.
    void submitPage();

    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QLineEdit *pageField() const { return m_pageField; }
    QLabel *pageCountLabel() const { return m_pageCount; }
    QLineEdit *noteField() const { return m_note; }
    QPushButton *pinButton() const { return m_pin; }
    QPushButton *removeButton() const { return m_remove; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *playButton() const { return m_play; }
    QSlider *positionSlider() const { return m_slider; }
    QLabel *timeLabel() const { return m_time; }

private:
    QWidget *makePdfArea();
    QWidget *makeMediaArea();
    void showPage();
    void showNote();
    void showStatus();
    void showPlayback();

    SpotReader *m_reader;
    SaveAction m_save;

    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QLineEdit *m_pageField = nullptr;
    QLabel *m_pageCount = nullptr;
    QPushButton *m_play = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_time = nullptr;
    QLineEdit *m_note = nullptr;
    QPushButton *m_pin = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_remove = nullptr;
};
