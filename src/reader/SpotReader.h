#pragma once
// What one reader window shows: a PDF at a page or a media file at a time, the note being written
// and the spot pinned for the document. Main thread only.
//
// The PDF view and the media player are made here, when a reader is opened, so an application
// that never opens a reader never creates them.
#include "model/ProjectRecords.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QAudioOutput;
class QMediaPlayer;
class PdfPageView;
class PdfPages;

class SpotReader : public QObject {
    Q_OBJECT

public:
    // How long a document may take to open (a PDF's pages counted, a media file loaded), and a
    // seek to land, before it counts as unreadable.
    static constexpr std::chrono::milliseconds loadLimit{10000};
    static constexpr std::chrono::milliseconds seekLimit{5000};

    // Opens the document for reading. Throws a UserFacingError with the text to show when the
    // file type has no reader or the file cannot be read.
    static QCoro::Task<std::unique_ptr<SpotReader>> open(DocumentItem document);
    ~SpotReader() override;

    ReaderKind kind() const { return m_kind; }
    QString path() const { return m_path; }
    QString name() const { return m_name; }
    // Seconds of media; 0 for a PDF.
    double duration() const { return m_duration; }
    // Set for a PDF: the view is handed to the window, which shows it.
    PdfPageView *pdfView() const;
    PdfPages *pdfPages() const { return m_pdf; }
    int pageCount() const;
    // Set for media.
    QMediaPlayer *player() const { return m_player; }
    bool hasVideo() const;

    QString note() const { return m_note; }
    void setNote(const QString &note);
    // The PDF page on screen, 1-based.
    int page() const { return m_page; }
    std::optional<QString> feedback() const { return m_feedback; }
    void setFeedback(std::optional<QString> feedback);
    std::optional<DocumentSpot> saved() const { return m_saved; }
    void setSaved(std::optional<DocumentSpot> spot);

    // Shows that PDF page; nothing for a page outside the document.
    void go(int page);
    // The place on screen with the trimmed note, or none while there is no valid place yet.
    std::optional<DocumentSpot> currentSpot();
    // Goes to the pinned place; none only forgets the pin. Throws a UserFacingError when the place
    // is not in this file or the player could not get there.
    QCoro::Task<> restore(std::optional<DocumentSpot> spot);

    // Playback stops; used when the window closes or its project pauses.
    void pause();

signals:
    void noteChanged();
    void pageChanged();
    void feedbackChanged();
    void savedChanged();

private:
    SpotReader() = default;
    QCoro::Task<> openPdf(DocumentItem document);
    QCoro::Task<> loadMedia(DocumentItem document);
    QCoro::Task<> seek(double seconds);

    ReaderKind m_kind = ReaderKind::none;
    QString m_path;
    QString m_name;
    double m_duration = 0;
    PdfPages *m_pdf = nullptr;        // a child of the reader
    QPointer<PdfPageView> m_pdfView;  // without a parent until a window takes it
    QMediaPlayer *m_player = nullptr; // a child of the reader
    QAudioOutput *m_audio = nullptr;  // a child of the reader

    QString m_note;
    int m_page = 1;
    std::optional<QString> m_feedback;
    std::optional<DocumentSpot> m_saved;
};
