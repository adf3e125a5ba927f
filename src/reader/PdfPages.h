#pragma once
// One PDF as the reader sees it: its page count and page sizes, and pages drawn on request. The
// document is opened and drawn by corvane-pdf-pages, a process of its own that this object kills
// when a step takes longer than its limit, when a drawing is no longer wanted and when it goes:
// a hostile file costs that process, never the window or quitting. Main thread only.
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QProcess;
class QTimer;

class PdfPages : public QObject {
    Q_OBJECT

public:
    enum class Failure { unreadable, noHelper };

    // Opens the file; throws Failure when it does not open with at least one page within limit
    // (unreadable) or the helper program is not installed (noHelper).
    static QCoro::Task<std::unique_ptr<PdfPages>> open(QString path, std::chrono::milliseconds limit);
    ~PdfPages() override;

    // Where corvane-pdf-pages is looked for: beside the code that runs this (the reader module),
    // beside the program, in the installed library folder, then in the build tree.
    static QStringList helperPaths();

    int pageCount() const { return int(m_sizes.size()); }
    // In points; 0-based.
    QSizeF pageSize(int page) const;

    // Asks for page (0-based) drawn at size; the answer is rendered() or failed(). A newer request
    // replaces an older one; a drawing that is no longer wanted is stopped.
    void request(int page, QSize size);
    // How long one page may take to draw before it counts as failed; applies to a drawing under way.
    void setDrawLimit(std::chrono::milliseconds limit);
    // The process id of the helper while it runs (0 when none), and whether it is drawing.
    qint64 helperId() const;
    bool isDrawing() const { return m_state == State::drawing; }

signals:
    void rendered(int page, QImage image);
    void failed(int page);
    // The helper answered with the document or went away; only what open() waits on.
    void stateChanged();

private:
    struct Request {
        int page = -1;
        QSize size;
        bool operator==(const Request &) const = default;
    };
    enum class State { stopped, starting, idle, drawing };

    explicit PdfPages(QString path);
    bool start();
    void stop();
    void readReplies();
    void sendWanted();
    void giveUp();

    QString m_path;
    QString m_helper;
    QProcess *m_process = nullptr; // a child of this object while it runs
    QTimer *m_limitTimer;          // a child of this object
    QByteArray m_buffer;
    State m_state = State::stopped;
    QList<QSizeF> m_sizes;
    std::optional<Request> m_wanted;
    std::optional<Request> m_inFlight;
    QElapsedTimer m_drawingSince;
    std::chrono::milliseconds m_openLimit{0};
    std::chrono::milliseconds m_drawLimit{30000};
};
