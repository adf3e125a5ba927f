#include "jobs/ManagedJobs.h"

#include "base/Errors.h"
#include "base/Logging.h"
#include "base/ProcessStat.h"
#include "model/Uuid.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// The user's login shell when the password database names a usable one; jobs must not depend on
// a shell this machine may not have.
QByteArray jobShell()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    int rc;
    while ((rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (size_t(1) << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (rc == 0 && found && found->pw_shell && found->pw_shell[0] == '/') {
        struct stat info {};
        if (::stat(found->pw_shell, &info) == 0 && S_ISREG(info.st_mode) && ::access(found->pw_shell, X_OK) == 0)
            return QByteArray(found->pw_shell);
    }
    return QByteArrayLiteral("/bin/sh");
}

// Owns the launch description so every exit path, thrown or not, releases it.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    bool hasAttributes = false;
    bool hasActions = false;

    ~SpawnSetup()
    {
        if (hasActions)
            posix_spawn_file_actions_destroy(&actions);
        if (hasAttributes)
            posix_spawnattr_destroy(&attributes);
    }
};

void check(int rc)
{
    if (rc != 0)
        throw PosixError(rc);
}

int openPidDescriptor(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0)); // close-on-exec by default
}

} // namespace

size_t ManagedJobs::KeyHash::operator()(const Key &key) const noexcept
{
    return qHashMulti(0, key.project, key.command);
}

ManagedJobs::ManagedJobs(std::optional<QString> logRoot, QObject *parent)
    : QObject(parent), m_logRoot(logRoot ? *logRoot : defaultLogRoot()), m_recordPath(recordLocation(m_logRoot))
{
    adoptRecorded();
}

ManagedJobs::~ManagedJobs()
{
    // The jobs keep running; only the watching ends. Those that have already ended are not left
    // on record for the next run to look for.
    bool ended = false;
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        pollfd probe{int(it->second.source->socket()), POLLIN, 0};
        if (::poll(&probe, 1, 0) > 0) {
            release(it->second);
            it = m_jobs.erase(it);
            ended = true;
        } else {
            ++it;
        }
    }
    if (ended)
        saveRecords();
    for (auto &[key, job] : m_jobs)
        release(job);
}

QString ManagedJobs::logLocation(const QString &logRoot, const Key &key)
{
    return QDir(logRoot).filePath(Uuid::text(key.project) + u'/' + Uuid::text(key.command) + QStringLiteral(".log"));
}

QString ManagedJobs::defaultLogRoot()
{
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    // Beside the default library's data folder, which does not follow the product name.
    return data + QStringLiteral("/Corvane/Logs");
}

QString ManagedJobs::recordLocation(const QString &logRoot)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    // Another library (another log root) has jobs of its own that this run must not take over.
    const QByteArray root = QFile::encodeName(QDir::cleanPath(QDir(logRoot).absolutePath()));
    const QByteArray digest = QCryptographicHash::hash(root, QCryptographicHash::Sha256).toHex().left(16);
    return runtime + QStringLiteral("/corvane-jobs-") + QString::fromLatin1(digest) + QStringLiteral(".json");
}

void ManagedJobs::adoptRecorded()
{
    if (m_recordPath.isEmpty())
        return;
    QFile file(m_recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonArray records = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("jobs")).toArray();
    file.close();
    for (const QJsonValue &value : records) {
        const QJsonObject record = value.toObject();
        const std::optional<QUuid> project = Uuid::parse(record.value(QLatin1String("project")).toString());
        const std::optional<QUuid> commandID = Uuid::parse(record.value(QLatin1String("command")).toString());
        const pid_t pid = pid_t(record.value(QLatin1String("group")).toInteger());
        const quint64 started = quint64(record.value(QLatin1String("started")).toInteger());
        if (!project || !commandID || pid <= 1 || m_jobs.contains(Key{*project, *commandID}))
            continue;
        const int pidfd = openPidDescriptor(pid);
        if (pidfd < 0)
            continue; // the group's leader is gone
        // Read after the pidfd is open: a matching start time means the pidfd is that very process.
        const std::optional<ProcessStat> stat = ProcessStat::read(pid);
        if (!stat || stat->startTicks != started || stat->group != pid || stat->state == 'Z' || stat->state == 'X') {
            ::close(pidfd); // ended, or the pid now belongs to another process
            continue;
        }
        const bool stopped = stat->state == 'T';
        qCInfo(lcJobs) << "adopting job" << pid << "of an earlier run";
        watch(Key{*project, *commandID}, pidfd,
              Job{pid, nullptr, record.value(QLatin1String("name")).toString(), stopped, started, true});
    }
    saveRecords();
}

void ManagedJobs::saveRecords() const
{
    if (m_recordPath.isEmpty())
        return;
    if (m_jobs.empty()) {
        QFile::remove(m_recordPath);
        return;
    }
    QJsonArray records;
    for (const auto &[key, job] : m_jobs) {
        records.append(QJsonObject{{QLatin1String("group"), qint64(job.pid)},
                                   {QLatin1String("started"), qint64(job.started)},
                                   {QLatin1String("project"), Uuid::text(key.project)},
                                   {QLatin1String("command"), Uuid::text(key.command)},
                                   {QLatin1String("name"), job.name}});
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{QLatin1String("jobs"), records}}).toJson();
    // Written whole beside the record and renamed over it; a temporary file is made 0600.
    QTemporaryFile file(m_recordPath + QStringLiteral(".XXXXXX"));
    file.setAutoRemove(true);
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        qCWarning(lcJobs) << "could not write the job records" << m_recordPath << file.errorString();
        return;
    }
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(m_recordPath).constData()) != 0) {
        qCWarning(lcJobs) << "could not replace the job records" << m_recordPath << std::strerror(errno);
        return;
    }
    file.setAutoRemove(false);
}

void ManagedJobs::start(const CommandItem &command, const Key &key)
{
    if (m_jobs.contains(key)) {
        setPaused(false, key);
        return;
    }

    // A NUL would cut the text short at the exec boundary and run (or enter) something else than
    // what was saved: refused before anything is made or started.
    if (command.command.contains(QChar(0)))
        throw CommandRefused(QStringLiteral("This command contains a NUL character and was not run."));
    if (command.workingDirectory && command.workingDirectory->contains(QChar(0))) {
        throw CommandRefused(
            QStringLiteral("This command’s working directory contains a NUL character, so the command was not run."));
    }

    // An empty folder name has no literal meaning; a terminal would stay wherever it started.
    if (command.workingDirectory && command.workingDirectory->isEmpty())
        throw CommandRefused(QStringLiteral("This command’s working directory is empty, so the command was not run."));

    const QString logFile = logLocation(key);
    const QString folder = QFileInfo(logFile).absolutePath();
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), made);
    if (made) {
        throw FileError(QStringLiteral("The log folder “%1” could not be created: %2")
                            .arg(folder, QString::fromLocal8Bit(std::strerror(made.value()))));
    }

    const QByteArray script = command.command.toUtf8();
    const QByteArray logPath = QFile::encodeName(logFile);
    std::optional<QByteArray> directory;
    if (command.workingDirectory)
        directory = QFile::encodeName(*command.workingDirectory);
    // The log path comes from the application, never from the library; still, never cut it short.
    if (script.contains('\0') || logPath.contains('\0') || (directory && directory->contains('\0')))
        throw PosixError(EINVAL);

    SpawnSetup setup;
    check(posix_spawnattr_init(&setup.attributes));
    setup.hasAttributes = true;
    // A new process group led by the shell, so one signal reaches everything the command starts;
    // signal state is reset so nothing the application blocks or ignores shields a job from them.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    check(posix_spawnattr_setflags(&setup.attributes,
                                   POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    check(posix_spawnattr_setpgroup(&setup.attributes, 0));
    check(posix_spawnattr_setsigmask(&setup.attributes, &noSignals));
    check(posix_spawnattr_setsigdefault(&setup.attributes, &defaults));

    check(posix_spawn_file_actions_init(&setup.actions));
    setup.hasActions = true;
    // Closing first leaves the child room for its three descriptors even when the application's
    // table is full.
    check(posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3));
    check(posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0));
    check(
        posix_spawn_file_actions_addopen(&setup.actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600));
    check(posix_spawn_file_actions_adddup2(&setup.actions, 1, 2));
    if (directory)
        check(posix_spawn_file_actions_addchdir_np(&setup.actions, directory->constData()));

    const QByteArray shell = jobShell();
    const QByteArray dashC = QByteArrayLiteral("-c");
    char *const arguments[] = {const_cast<char *>(shell.constData()), const_cast<char *>(dashC.constData()),
                               const_cast<char *>(script.constData()), nullptr};

    pid_t pid = 0;
    // File-action failures in the child (a missing working directory, an unopenable log) come back
    // here as the spawn's error code, with the child already reaped.
    check(posix_spawn(&pid, shell.constData(), &setup.actions, &setup.attributes, arguments, environ));

    const int pidfd = openPidDescriptor(pid);
    if (pidfd < 0) {
        // Unwatched, it would never be reaped or reported: take it back down.
        const int error = errno;
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw PosixError(error);
    }

    // Fixed at fork, so it is there even if the shell has already ended.
    const std::optional<ProcessStat> stat = ProcessStat::read(pid);
    watch(key, pidfd, Job{pid, nullptr, command.title, false, stat ? stat->startTicks : 0, false});
    saveRecords();
}

void ManagedJobs::watch(const Key &key, int pidfd, Job job)
{
    auto source = std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read);
    source->setEnabled(false);
    QSocketNotifier *const watcher = source.get();
    connect(watcher, &QSocketNotifier::activated, watcher, [owner = QPointer<ManagedJobs>(this), key, watcher] {
        if (!owner)
            return;
        const auto found = owner->m_jobs.find(key);
        if (found == owner->m_jobs.end() || found->second.source.get() != watcher)
            return;
        owner->m_dispatching = watcher;
        owner->finish(key);
        if (owner)
            owner->m_dispatching = nullptr;
    });

    job.source = std::move(source);
    m_jobs.emplace(key, std::move(job));
    watcher->setEnabled(true);
    emit changed();
}

void ManagedJobs::setPaused(bool paused, const Key &key)
{
    const auto found = m_jobs.find(key);
    if (found == m_jobs.end() || found->second.paused == paused)
        return;
    if (::kill(-found->second.pid, paused ? SIGSTOP : SIGCONT) == 0) {
        found->second.paused = paused;
        emit changed();
        return;
    }
    // The group is gone; its exit watcher drops the entry.
    if (errno == ESRCH)
        return;
    throw PosixError(errno);
}

void ManagedJobs::shutdown()
{
    for (const auto &[key, job] : m_jobs) {
        ::kill(-job.pid, SIGTERM);
        // A stopped group cannot act on the termination request until it runs again.
        if (job.paused)
            ::kill(-job.pid, SIGCONT);
    }
}

void ManagedJobs::finish(const Key &key)
{
    const auto found = m_jobs.find(key);
    if (found == m_jobs.end())
        return;
    Job job = std::move(found->second);
    m_jobs.erase(found);
    release(job);
    saveRecords();
    emit changed();

    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(job.pid, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != job.pid) {
        // An adopted job's shell is usually not our child: it ended, and how is not known here.
        if (job.adopted && reaped < 0 && errno == ECHILD) {
            if (const auto handler = onExit)
                handler(key.project, job.name + QStringLiteral(" ended"));
        }
        return;
    }

    const int signal = status & 0x7f;
    const QString message =
        signal != 0 ? job.name + QStringLiteral(" stopped by signal ") + QString::number(signal)
                    : job.name + QStringLiteral(" exited with status ") + QString::number((status >> 8) & 0xff);
    // A copy: the handler may replace onExit or discard this table.
    if (const auto handler = onExit)
        handler(key.project, message);
}

void ManagedJobs::release(Job &job)
{
    if (!job.source)
        return;
    const int pidfd = int(job.source->socket());
    job.source->setEnabled(false);
    job.source->disconnect();
    if (job.source.get() == m_dispatching)
        job.source.release()->deleteLater(); // still inside its own signal
    else
        job.source.reset();
    ::close(pidfd);
}
