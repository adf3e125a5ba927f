#pragma once
// Saved commands run as background process groups, each writing to its own log file.
#include "base/Errors.h"
#include "model/ProjectRecords.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <unordered_map>

// A saved command that was refused before anything ran; the text says why.
class CommandRefused : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

class ManagedJobs : public QObject { // main thread only
    Q_OBJECT
public:
    // One live job per (project, command): the same saved command never runs twice at once.
    struct Key {
        QUuid project;
        QUuid command;
        friend bool operator==(const Key &, const Key &) = default;
    };
    struct KeyHash {
        size_t operator()(const Key &key) const noexcept;
    };
    struct Job {
        pid_t pid;                               // the shell, which leads its own process group: signals go to -pid
        std::unique_ptr<QSocketNotifier> source; // watches the shell's pidfd for its exit
        QString name;                            // the command's title when it was started
        bool paused = false;
        quint64 started = 0;  // the leader's start time in clock ticks since boot (/proc/<pid>/stat)
        bool adopted = false; // started by an earlier run of the application, so maybe not our child
    };

    // Adopts the jobs an earlier run recorded for the same log root that still run (same leader,
    // same start time), and forgets the other records.
    explicit ManagedJobs(std::optional<QString> logRoot = std::nullopt, QObject *parent = nullptr);
    ~ManagedJobs() override; // neither signals nor waits for jobs, and keeps their records

    // Told (project id, message) when a job's shell has ended.
    std::function<void(QUuid project, QString message)> onExit;

    const std::unordered_map<Key, Job, KeyHash> &jobs() const { return m_jobs; }
    QString logRoot() const { return m_logRoot; }

    // "{root}/{PROJECT}/{COMMAND}.log", ids in canonical upper-case text.
    static QString logLocation(const QString &logRoot, const Key &key);
    QString logLocation(const Key &key) const { return logLocation(m_logRoot, key); }
    // The user's data folder + "/Corvane/Logs".
    static QString defaultLogRoot();
    // The private file in the runtime folder ($XDG_RUNTIME_DIR) listing the running jobs, so a
    // run that follows a crash finds them; one per log root. "" when there is no runtime folder.
    static QString recordLocation(const QString &logRoot);
    QString recordLocation() const { return m_recordPath; }

    // Starts the command under key, or only makes sure the existing job under key runs.
    // A relative working directory is taken literally, from the application's own directory
    // ("-" is the folder named "-"). Throws CommandRefused for an empty working directory or a
    // command or directory holding a NUL, FileError when the log folder cannot be made,
    // PosixError when the launch fails.
    void start(const CommandItem &command, const Key &key);
    // Stops (SIGSTOP) or continues (SIGCONT) the whole group. A vanished group is ignored.
    // Throws PosixError for any other signalling failure.
    void setPaused(bool paused, const Key &key);
    // Asks every job to end (SIGTERM, plus SIGCONT for a suspended one); waits for none.
    void shutdown();

signals:
    // A job started, was adopted, paused, continued or ended.
    void changed();

private:
    // Watches pidfd (owned from here on) for the end of job and enters it under key.
    void watch(const Key &key, int pidfd, Job job);
    // Run when the job's shell has exited: drops the entry, reaps the shell and reports.
    void finish(const Key &key);
    void release(Job &job);
    void adoptRecorded();
    void saveRecords() const;

    QString m_logRoot;
    QString m_recordPath;
    std::unordered_map<Key, Job, KeyHash> m_jobs;
    const QSocketNotifier *m_dispatching = nullptr; // the watcher whose signal is being handled
};
