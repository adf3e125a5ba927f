#pragma once
// Saved commands run as background process groups, each writing to its own log file.
#include "base/Errors.h"
#include "model/ProjectRecords.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

// A saved command that was refused before anything ran; the text says why.
class CommandRefused : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

class JobLog;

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
        quint64 started = 0;         // the leader's start time in clock ticks since boot (/proc/<pid>/stat)
        bool adopted = false;        // started by an earlier run of the application, so maybe not our child
        QByteArray commandLine;      // the leader's /proc/<pid>/cmdline as started
        std::shared_ptr<JobLog> log; // copies the job's output into its log; may outlive the leader
    };

    // A log is cut once it reaches its limit: it becomes "{log}.1" (replacing the one before) and a
    // new log starts. A job still running a grace period after a termination request is killed.
    static constexpr qint64 defaultLogBytes = 10 * 1024 * 1024;
    static constexpr std::chrono::milliseconds defaultStopGrace{5000};

    // Adopts the jobs an earlier run recorded for the same log root that still run (same leader,
    // same start time, same command line), and forgets the other records. Records are only read
    // from the user's own private regular file, never through a link.
    explicit ManagedJobs(std::optional<QString> logRoot = std::nullopt, QObject *parent = nullptr);
    ~ManagedJobs() override; // neither signals nor waits for jobs, and keeps their records

    // Told (project id, message) when a job's shell has ended.
    std::function<void(QUuid project, QString message)> onExit;

    const std::unordered_map<Key, Job, KeyHash> &jobs() const { return m_jobs; }
    QString logRoot() const { return m_logRoot; }

    // "{root}/{PROJECT}/{COMMAND}.log", ids in canonical upper-case text; the previous part of a
    // long log is beside it with ".1" appended.
    static QString logLocation(const QString &logRoot, const Key &key);
    QString logLocation(const Key &key) const { return logLocation(m_logRoot, key); }
    // The user's data folder + "/Corvane/Logs".
    static QString defaultLogRoot();
    // The private file in the runtime folder ($XDG_RUNTIME_DIR) listing the running jobs, so a
    // run that follows a crash finds them; one per log root. "" when there is no runtime folder.
    static QString recordLocation(const QString &logRoot);
    QString recordLocation() const { return m_recordPath; }

    // Starts the command under key, or only makes sure the existing job under key runs. Its output
    // goes through a FIFO (in a private folder beside the record) that this table copies into the
    // log; the job holds both ends, so it never dies of a broken pipe when no copy reads it.
    // A relative working directory is taken literally, from the application's own directory
    // ("-" is the folder named "-"). Throws CommandRefused for an empty working directory or a
    // command or directory holding a NUL or a log (or its folder) that is a symbolic link,
    // FileError when the log folder cannot be made, PosixError when the log cannot be opened or
    // the launch fails.
    void start(const CommandItem &command, const Key &key);
    // Stops (SIGSTOP) or continues (SIGCONT) the whole group. A vanished group is ignored.
    // Throws PosixError for any other signalling failure.
    void setPaused(bool paused, const Key &key);
    // Asks every job to end (SIGTERM, plus SIGCONT for a suspended one) and returns at once; a job
    // still running after the grace period is killed (SIGKILL to its group). Emits stopped() once
    // no job is left, right away when there is none: connect first.
    void stop();
    // The same for the one job under key, when there is one: its item left the shelf.
    void stop(const Key &key);
    // The same for when the event loop has ended: waits for the jobs (at most the grace period,
    // then kills the rest) before it returns.
    void shutdown();

    void setLogLimit(qint64 bytes) { m_logBytes = bytes; }
    void setStopGrace(std::chrono::milliseconds grace) { m_stopGrace = grace; }

signals:
    // A job started, was adopted, paused, continued or ended.
    void changed();
    // Every job asked to end by stop() has ended or been killed.
    void stopped();

private:
    // Watches pidfd (owned from here on) for the end of job and enters it under key.
    void watch(const Key &key, int pidfd, Job job);
    // Run when the job's shell has exited: drops the entry, reaps the shell and reports.
    void finish(const Key &key);
    void report(const Key &key);
    // Keeps reading the output of a job whose leader has ended until the rest of its group is done.
    void linger(std::shared_ptr<JobLog> log);
    // The output pipe of an adopted job, when it can still be read.
    std::shared_ptr<JobLog> reopenLog(const Key &key);
    void release(Job &job);
    void adoptRecorded();
    void saveRecords() const;

    void terminateAll();
    void killRemaining();
    void endStopping();

    QString m_logRoot;
    QString m_recordPath;
    qint64 m_logBytes = defaultLogBytes;
    std::chrono::milliseconds m_stopGrace = defaultStopGrace;
    QTimer m_stopTimer;
    enum class Stopping { no, asked, killed } m_stopping = Stopping::no;
    // Logs of jobs whose leader has ended while others of the group may still write.
    std::vector<std::shared_ptr<JobLog>> m_lingering;
    std::unordered_map<Key, Job, KeyHash> m_jobs;
    const QSocketNotifier *m_dispatching = nullptr; // the watcher whose signal is being handled
};
