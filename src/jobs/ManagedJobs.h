#pragma once
// Saved commands run as background process groups, each writing to a log named after the command.
#include "base/Errors.h"
#include "model/ProjectRecords.h"

#include <QDeadlineTimer>
#include <QHash>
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
        QString logName;             // the log's file name in the project's log folder
        bool stopping = false;       // asked to end; the kill after the grace period is set
    };
    // How a job's shell ended: an exit status, a signal, or neither when that is not known (a job
    // adopted from an earlier run is not this run's child).
    struct Ending {
        std::optional<int> status;
        std::optional<int> signal;
        friend bool operator==(const Ending &, const Ending &) = default;
        // "EXITED 0", "KILLED", "EXITED (signal 15)", "EXITED".
        QString badge() const;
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

    const std::unordered_map<Key, Job, KeyHash> &jobs() const { return m_jobs; }
    QString logRoot() const { return m_logRoot; }
    // Commands to start again once their old job has gone (see restart()).
    const std::unordered_map<Key, CommandItem, KeyHash> &restarts() const { return m_restarts; }

    // A project's logs are in "{root}/{PROJECT}", the id in canonical upper-case text. A log is
    // named after its command's title when the command first starts ("Dev server.log"); a second
    // command of the same name gets a part of its id ("Build (A1B2C3).log"). The name is kept for
    // that command while its title stays the same, so a log never changes hands. The previous part
    // of a long log is beside it with ".1" appended.
    static QString logFolder(const QString &logRoot, const QUuid &project);
    // The title made into a file name: no '/', control character or leading dot, at most
    // maxLogStemBytes bytes of UTF-8, never ending inside a character; "Command" when nothing is left.
    static QString logStem(const QString &title);
    static constexpr qsizetype maxLogStemBytes = 120;
    // The log the command's job writes to, else the one it wrote to last; "" when it never ran.
    QString logLocation(const Key &key) const;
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
    // Stops the job under key like stop(key) and starts the command again once the job's group has
    // ended (killed after the grace period if need be); starts it at once when nothing runs. A
    // later stop(key) or stop() cancels the start. A start that fails then is told through exited().
    void restart(const CommandItem &command, const Key &key);
    // Stops (SIGSTOP) or continues (SIGCONT) the whole group. A job already in that state, an
    // unknown key and a vanished group are ignored. Throws PosixError for any other signalling failure.
    void pause(const Key &key);
    void resume(const Key &key);
    // Asks every job to end (SIGTERM, plus SIGCONT for a suspended one) and returns at once; a job
    // still running after the grace period is killed (SIGKILL to its group). Emits stopped() once
    // no job is left, right away when there is none: connect first.
    void stop();
    // The same for the one job under key, when there is one. The kill reaches what is left of
    // the group also when its leader has already gone.
    void stop(const Key &key);
    // The same for when the event loop has ended: waits for the jobs (at most the grace period,
    // then kills the rest) before it returns.
    void shutdown();

    // How the last job under key ended, kept until the command starts again; none while it runs
    // or when it never ran in this run of the application.
    std::optional<Ending> ending(const Key &key) const;

    void setLogLimit(qint64 bytes) { m_logBytes = bytes; }
    void setStopGrace(std::chrono::milliseconds grace) { m_stopGrace = grace; }

signals:
    // A job started, was adopted, paused, continued or ended.
    void changed();
    // Every job asked to end by stop() has ended or been killed.
    void stopped();
    // A job's shell has ended, or a restart could not start again; message says which and how.
    void exited(QUuid project, QString message);

private:
    // Watches pidfd (owned from here on) for the end of job and enters it under key.
    void watch(const Key &key, int pidfd, Job job);
    // Run when the job's shell has exited: drops the entry, reaps the shell and reports.
    void finish(const Key &key);
    void report(const Key &key);
    // Keeps reading the output of a job whose leader has ended until the rest of its group is done.
    void linger(std::shared_ptr<JobLog> log);
    // The output pipe of an adopted job, when it can still be read.
    std::shared_ptr<JobLog> reopenLog(const Key &key, const QString &name);
    void release(Job &job);
    // The log name for the command under key, recorded in the project's folder (opened as folder).
    QString assignLogName(int folder, const Key &key, const QString &title);
    // Starts the pending restart under key once the old group is gone.
    void startWhenGone(const Key &key, pid_t group, std::weak_ptr<JobLog> log, QDeadlineTimer giveUp);
    void adoptRecorded();
    void saveRecords() const;

    // SIGSTOP or SIGCONT to the job's group, recording the state it is left in.
    void signalGroup(const Key &key, int signal);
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
    std::unordered_map<Key, Ending, KeyHash> m_endings;
    std::unordered_map<Key, CommandItem, KeyHash> m_restarts;
    // Log names by command, per project, as recorded in each project's log folder.
    mutable QHash<QUuid, QHash<QUuid, QString>> m_logNames;
    const QSocketNotifier *m_dispatching = nullptr; // the watcher whose signal is being handled
};
