#pragma once
// Which background jobs ended because the application quit, kept until their project next has
// something newer to say, so the next run can tell on that project's feedback line. A small private
// file beside the library: the library itself stays exactly as the shelves left it.
#include "model/ProjectRecords.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <map>
#include <vector>

class AppStore;

class QuitRecord : public QObject {
    Q_OBJECT
public:
    struct StoppedJob {
        QUuid command;
        QString name; // the command's title while it ran

        friend bool operator==(const StoppedJob &, const StoppedJob &) = default;
    };
    // By project.
    using Entries = std::map<QUuid, std::vector<StoppedJob>>;

    // Larger than any record a user's jobs make; a bigger file is not ours.
    static constexpr qint64 maximumBytes = 256 * 1024;

    // "{folder of the library}/stopped-at-quit.json".
    static QString location(const QString &libraryPath);
    // What the file at path records; empty when it is absent, damaged, too large or not a plain file.
    static Entries read(const QString &path);
    // Replaces the file with entries, readable by the user alone; removes it when there are none.
    // False when it could not be written.
    static bool write(const QString &path, const Entries &entries);
    // The feedback line of a project whose jobs were stopped: which ones, and whether its next resume
    // starts them again (as it does for commands set to start on resume that are still on the shelf).
    static QString feedbackLine(const Project &project, const std::vector<StoppedJob> &jobs);

    // Reads the record at path and shows a line as the session feedback of each project it names.
    // A project's entry is forgotten once its feedback line says something else (its resume does).
    QuitRecord(AppStore *store, QString path, QObject *parent = nullptr);

    // The application ends and stops its jobs: adds every job in the table to the record.
    void recordRunningJobs();
    const Entries &entries() const { return m_entries; }
    QString path() const { return m_path; }

private:
    // Puts each project's line in the store's feedback, or updates a line still shown.
    void showLines();
    void forgetReplaced();
    void save();

    AppStore *m_store;
    QString m_path;
    Entries m_entries;
    // The line each recorded project shows, as last put in the store's feedback.
    std::map<QUuid, QString> m_shown;
    bool m_ending = false;
};
