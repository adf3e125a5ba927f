#include "jobs/ManagedJobs.h"

#include "base/Descriptor.h"
#include "base/Errors.h"
#include "base/Graphemes.h"
#include "base/ProcessStat.h"
#include "jobs/JobsLogging.h"
#include "model/Uuid.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Everything a job's shell is started with, as /proc/<pid>/cmdline shows it.
QByteArray commandLineOf(const std::vector<QByteArray> &arguments)
{
    QByteArray line;
    for (const QByteArray &argument : arguments)
        line += argument + '\0';
    return line;
}

std::optional<QByteArray> readCommandLine(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    return file.read(1 << 20);
}

// Makes each missing folder of path, private to the user.
void makeFolders(const QByteArray &path)
{
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray prefix = slash < 0 ? path : path.left(slash);
        if (!prefix.isEmpty() && ::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST) {
            throw FileError(QStringLiteral("The log folder “%1” could not be created: %2")
                                .arg(QFile::decodeName(prefix), errorText(errno)));
        }
        if (slash < 0)
            return;
    }
}

// An already open folder of the user's own is made private; someone else's is left alone.
void makePrivate(int folder)
{
    struct stat info {};
    if (::fstat(folder, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 07777) != 0700)
        ::fchmod(folder, 0700);
}

// The project's log folder, made if missing; never reached through a link.
int openLogFolder(const QString &logRoot, const QString &folder)
{
    const QByteArray root = QFile::encodeName(QDir::cleanPath(QDir(logRoot).absolutePath()));
    const QByteArray path = QFile::encodeName(folder);
    makeFolders(path);
    Descriptor opened(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.get() < 0) {
        const int error = errno;
        struct stat info {};
        if (::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
            throw CommandRefused(
                QStringLiteral("The log folder “%1” is a symbolic link, so the command was not run.").arg(folder));
        }
        throw PosixError(error, QStringLiteral("The log folder “%1” could not be opened").arg(folder));
    }
    makePrivate(opened.get());
    // The root holds every project's logs; made private as well when it is the user's own.
    Descriptor rootFolder(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFolder.get() >= 0)
        makePrivate(rootFolder.get());
    return opened.release();
}

constexpr int logFlags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The log, opened for appending in folder without following a link; path is for messages.
int openLog(int folder, const QByteArray &name, const QString &path)
{
    // Non-blocking, so a planted FIFO cannot hold the application up.
    Descriptor log(::openat(folder, name.constData(), logFlags, 0600));
    if (log.get() < 0) {
        const int error = errno;
        struct stat info {};
        if (error == ELOOP ||
            (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))) {
            throw CommandRefused(
                QStringLiteral("The log “%1” is a symbolic link, so the command was not run.").arg(path));
        }
        throw PosixError(error, QStringLiteral("The log “%1” could not be opened").arg(path));
    }
    struct stat info {};
    if (::fstat(log.get(), &info) != 0)
        throw PosixError(errno, QStringLiteral("The log “%1” could not be opened").arg(path));
    if (!S_ISREG(info.st_mode))
        throw CommandRefused(
            QStringLiteral("The log “%1” is not a regular file, so the command was not run.").arg(path));
    if ((info.st_mode & 07777) != 0600)
        ::fchmod(log.get(), 0600);
    return log.release();
}

QByteArray pipeName(const ManagedJobs::Key &key)
{
    return Uuid::text(key.project).toLatin1() + '-' + Uuid::text(key.command).toLatin1() + QByteArrayLiteral(".pipe");
}

// The pipes live in a private folder beside the job records: the runtime folder is local and always
// takes a FIFO, which the library's volume may not. Without a runtime folder, beside the log.
int openPipeFolder(const QString &recordPath, int logFolder)
{
    if (recordPath.isEmpty()) {
        const int copy = ::fcntl(logFolder, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            throw PosixError(errno);
        return copy;
    }
    const QString folder = recordPath.chopped(int(qstrlen(".json")));
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw PosixError(errno, QStringLiteral("The folder for job output “%1” could not be made").arg(folder));
    Descriptor opened(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.get() < 0)
        throw PosixError(errno, QStringLiteral("The folder for job output “%1” could not be opened").arg(folder));
    struct stat info {};
    if (::fstat(opened.get(), &info) != 0 || info.st_uid != ::geteuid()) {
        throw CommandRefused(
            QStringLiteral("The folder for job output “%1” is not yours, so the command was not run.").arg(folder));
    }
    makePrivate(opened.get());
    return opened.release();
}

// Where logs were before they were named after their commands; still shown until the next run.
QString legacyLogName(const QUuid &command)
{
    return Uuid::text(command) + QStringLiteral(".log");
}

// The record of which command's log is which, in each project's log folder. A title never gives a
// name with a leading dot, so it cannot meet a log.
const char logNamesFile[] = ".log-names.json";

// A name a record may give a log: one plain file in the project's folder.
bool isLogName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && name.endsWith(QStringLiteral(".log")) && !name.contains(u'/') &&
           !name.contains(QChar(0)) && QFile::encodeName(name).size() <= NAME_MAX - 2;
}

std::optional<QByteArray> readPrivateFile(int folder, const char *name)
{
    Descriptor opened(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (opened.get() < 0 || ::fstat(opened.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return std::nullopt;
    QByteArray bytes;
    char buffer[16384];
    while (bytes.size() < (1 << 20)) {
        const ssize_t got = ::read(opened.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

QHash<QUuid, QString> readLogNames(int folder)
{
    QHash<QUuid, QString> names;
    const std::optional<QByteArray> bytes = readPrivateFile(folder, logNamesFile);
    if (!bytes)
        return names;
    const QJsonObject logs = QJsonDocument::fromJson(*bytes).object().value(QLatin1String("logs")).toObject();
    for (auto it = logs.begin(); it != logs.end(); ++it) {
        const std::optional<QUuid> command = Uuid::parse(it.key());
        const QString name = it.value().toString();
        if (command && isLogName(name))
            names.insert(*command, name);
    }
    return names;
}

// Written whole beside the record and renamed over it, so a crash never leaves half a record.
void writeLogNames(int folder, const QHash<QUuid, QString> &names)
{
    QJsonObject logs;
    for (auto it = names.begin(); it != names.end(); ++it)
        logs.insert(Uuid::text(it.key()), it.value());
    const QByteArray bytes = QJsonDocument(QJsonObject{{QLatin1String("logs"), logs}}).toJson();
    const QByteArray temporary = QByteArray(logNamesFile) + '.' + QByteArray::number(::getpid());
    ::unlinkat(folder, temporary.constData(), 0);
    Descriptor file(
        ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    bool written = file.get() >= 0;
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t put = ::write(file.get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        written = put > 0;
        done += std::max<ssize_t>(put, 0);
    }
    file.reset();
    if (!written || ::renameat(folder, temporary.constData(), folder, logNamesFile) != 0) {
        qCWarning(lcJobs) << "could not record the names of the job logs:" << std::strerror(errno);
        ::unlinkat(folder, temporary.constData(), 0);
    }
}

bool existsIn(int folder, const QString &name)
{
    struct stat info {};
    return ::fstatat(folder, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

// A job writes to a FIFO beside its log, opened for reading and writing, so it never dies of a
// broken pipe while no copy of the application reads; what it prints then waits in the pipe (the
// job waits once the pipe is full) until the next run adopts the job and reads it again.
class JobLog {
public:
    // Takes the descriptors: the log (logName in folder) and the pipe (a FIFO named pipeName in
    // pipeFolder).
    JobLog(int folder, QByteArray logName, int log, int pipeFolder, QByteArray pipeName, int pipe, qint64 limit)
        : m_folder(folder), m_logName(std::move(logName)), m_log(log), m_pipeFolder(pipeFolder),
          m_pipeName(std::move(pipeName)), m_pipe(pipe), m_limit(std::max<qint64>(limit, 1))
    {
        struct stat info {};
        if (::fstat(m_log.get(), &info) == 0)
            m_size = info.st_size;
        if (::fstat(m_pipe.get(), &info) == 0)
            m_pipeNode = info.st_ino;
        // Room for bursts while the window is busy; the default of 64 KiB stalls a chatty job.
        ::fcntl(m_pipe.get(), F_SETPIPE_SZ, 1 << 20);
        m_notifier = std::make_unique<QSocketNotifier>(m_pipe.get(), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { pump(pumpBudget); });
    }
    ~JobLog() { close(); }
    JobLog(const JobLog &) = delete;
    JobLog &operator=(const JobLog &) = delete;

    // Told once every writer has gone; may discard this log.
    std::function<void()> onEnd;

    bool isOpen() const { return m_pipe.get() >= 0; }

    // Copies what waits in the pipe, at most budget bytes; the log is cut at the limit.
    void pump(qint64 budget)
    {
        static char buffer[64 * 1024]; // main thread only
        while (budget > 0 && isOpen()) {
            const ssize_t got = ::read(m_pipe.get(), buffer, size_t(std::min<qint64>(budget, sizeof buffer)));
            if (got > 0) {
                append(buffer, got);
                budget -= got;
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else if (got < 0 && errno == EAGAIN) {
                return;
            } else {
                if (got < 0)
                    qCWarning(lcJobs) << "could not read a job's output:" << std::strerror(errno);
                end();
                return;
            }
        }
    }

    // Stops reading; the FIFO stays for a later run that adopts the job.
    void close()
    {
        if (m_notifier) {
            m_notifier->setEnabled(false);
            m_notifier->disconnect();
            // It may be the one whose signal is being handled.
            m_notifier.release()->deleteLater();
        }
        m_pipe.reset();
        m_pipeFolder.reset();
        m_log.reset();
        m_folder.reset();
    }

    static constexpr qint64 pumpBudget = 256 * 1024; // per turn of the event loop

private:
    void end()
    {
        // The FIFO goes with its last writer, unless a new job of the same command made its own.
        struct stat info {};
        if (::fstatat(m_pipeFolder.get(), m_pipeName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            info.st_ino == m_pipeNode && S_ISFIFO(info.st_mode)) {
            ::unlinkat(m_pipeFolder.get(), m_pipeName.constData(), 0);
        }
        close();
        if (const auto handler = onEnd)
            handler();
    }

    void append(const char *data, qint64 size)
    {
        while (size > 0) {
            if (m_size >= m_limit)
                rotate();
            const qint64 take = std::min(size, m_limit - m_size);
            qint64 written = 0;
            while (m_log.get() >= 0 && written < take) {
                const ssize_t done = ::write(m_log.get(), data + written, size_t(take - written));
                if (done < 0 && errno == EINTR)
                    continue;
                if (done <= 0) {
                    // Dropped rather than kept in memory; the job must never wait on a full disk.
                    if (!m_warned)
                        qCWarning(lcJobs) << "could not write a job's log:" << std::strerror(errno);
                    m_warned = true;
                    break;
                }
                written += done;
            }
            m_size += take;
            data += take;
            size -= take;
        }
    }

    // The full log becomes the previous one, replacing it, and a new log starts.
    void rotate()
    {
        const QByteArray previous = m_logName + QByteArrayLiteral(".1");
        const bool moved = ::renameat(m_folder.get(), m_logName.constData(), m_folder.get(), previous.constData()) == 0;
        if (!moved)
            qCWarning(lcJobs) << "could not set a full job log aside:" << std::strerror(errno);
        m_log.reset(::openat(m_folder.get(), m_logName.constData(), logFlags | (moved ? 0 : O_TRUNC), 0600));
        m_size = 0;
        if (m_log.get() < 0)
            qCWarning(lcJobs) << "could not start a new job log:" << std::strerror(errno);
    }

    Descriptor m_folder;
    QByteArray m_logName;
    Descriptor m_log;
    Descriptor m_pipeFolder;
    QByteArray m_pipeName;
    Descriptor m_pipe;
    ino_t m_pipeNode = 0;
    qint64 m_limit;
    qint64 m_size = 0;
    bool m_warned = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

size_t ManagedJobs::KeyHash::operator()(const Key &key) const noexcept
{
    return qHashMulti(0, key.project, key.command);
}

ManagedJobs::ManagedJobs(std::optional<QString> logRoot, QObject *parent)
    : QObject(parent), m_logRoot(logRoot ? *logRoot : defaultLogRoot()), m_recordPath(recordLocation(m_logRoot))
{
    m_stopTimer.setSingleShot(true);
    connect(&m_stopTimer, &QTimer::timeout, this, [this] {
        if (m_stopping == Stopping::asked) {
            killRemaining();
            // A killed job goes at once; one the kernel holds (uninterruptible I/O) is not waited for.
            m_stopping = Stopping::killed;
            m_stopTimer.start(std::chrono::seconds(1));
        } else if (m_stopping == Stopping::killed) {
            endStopping();
        }
    });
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
            if (it->second.log) {
                it->second.log->pump(JobLog::pumpBudget);
                it->second.log->close();
            }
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
    // What already waits in the pipes is kept; the rest waits there for the next run.
    for (auto &[key, job] : m_jobs) {
        if (job.log) {
            job.log->pump(JobLog::pumpBudget);
            job.log->close();
        }
    }
    // A log that reaches its end while pumped takes itself off the list, so walk a copy.
    const auto lingering = std::exchange(m_lingering, {});
    for (const auto &log : lingering) {
        log->onEnd = nullptr;
        log->pump(JobLog::pumpBudget);
        log->close();
    }
}

QString ManagedJobs::logFolder(const QString &logRoot, const QUuid &project)
{
    return QDir(logRoot).filePath(Uuid::text(project));
}

QString ManagedJobs::logStem(const QString &title)
{
    QString text;
    text.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title[i];
        if (c.isHighSurrogate() && i + 1 < title.size() && title[i + 1].isLowSurrogate()) {
            text += c;
            text += title[++i];
        } else if (c.isSurrogate()) {
            text += QChar(QChar::ReplacementCharacter); // would not survive the trip to UTF-8
        } else if (c == u'/') {
            text += u'-';
        } else if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                   c == QChar::ParagraphSeparator) {
            text += u' ';
        } else if ((c.unicode() >= 0x202A && c.unicode() <= 0x202E) ||
                   (c.unicode() >= 0x2066 && c.unicode() <= 0x2069)) {
            // A direction override would show the rest of the name (and ".log") reversed.
        } else {
            text += c;
        }
    }
    text = text.simplified();
    // A leading dot hides the file in every file manager.
    qsizetype hidden = 0;
    while (hidden < text.size() && (text[hidden] == u'.' || text[hidden] == u' '))
        ++hidden;
    text.remove(0, hidden);
    if (text.toUtf8().size() > maxLogStemBytes)
        text = cutAtGrapheme(text, maxLogStemBytes, TextMeasure::utf8Bytes).trimmed();
    return text.isEmpty() ? QStringLiteral("Command") : text;
}

QString ManagedJobs::logLocation(const Key &key) const
{
    const QString folder = logFolder(m_logRoot, key.project);
    if (const auto job = m_jobs.find(key); job != m_jobs.end() && !job->second.logName.isEmpty())
        return QDir(folder).filePath(job->second.logName);
    auto names = m_logNames.find(key.project);
    if (names == m_logNames.end()) {
        Descriptor opened(
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Not kept while the folder is missing: the first start makes it and reads it then.
        if (opened.get() < 0)
            return {};
        names = m_logNames.insert(key.project, readLogNames(opened.get()));
    }
    if (const QString name = names->value(key.command); !name.isEmpty())
        return QDir(folder).filePath(name);
    const QString legacy = QDir(folder).filePath(legacyLogName(key.command));
    return QFileInfo::exists(legacy) ? legacy : QString();
}

QString ManagedJobs::assignLogName(int folder, const Key &key, const QString &title)
{
    auto names = m_logNames.find(key.project);
    if (names == m_logNames.end())
        names = m_logNames.insert(key.project, readLogNames(folder));
    const QString stem = logStem(title);
    const QString id = Uuid::text(key.command);
    const QString hex = QString(id).remove(u'-');
    const QString current = names->value(key.command);
    for (const QString &candidate :
         {stem + QStringLiteral(".log"), stem + QStringLiteral(" (%1).log").arg(hex.left(6)),
          stem + QStringLiteral(" (%1).log").arg(hex.left(12)), stem + QStringLiteral(" (%1).log").arg(id)}) {
        if (candidate == current)
            return candidate;
        bool taken = false;
        for (auto it = names->cbegin(); it != names->cend() && !taken; ++it)
            taken = it.value() == candidate;
        // A file nobody is recorded for may be anyone's: never appended to.
        if (taken || existsIn(folder, candidate))
            continue;
        names->insert(key.command, candidate);
        writeLogNames(folder, *names);
        return candidate;
    }
    return legacyLogName(key.command);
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
    // Only the file this application wrote is believed: anyone who can write to the runtime folder
    // could otherwise hand it a process group to stop and kill.
    const QByteArray recordPath = QFile::encodeName(m_recordPath);
    Descriptor opened(::open(recordPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (opened.get() < 0) {
        if (errno != ENOENT) {
            qCWarning(lcJobs) << "ignoring the job records" << m_recordPath << std::strerror(errno);
            saveRecords();
        }
        return;
    }
    struct stat info {};
    if (::fstat(opened.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 07777) != 0600) {
        qCWarning(lcJobs) << "ignoring job records this application did not write" << m_recordPath;
        opened.reset();
        saveRecords();
        return;
    }
    QFile file;
    if (!file.open(opened.get(), QIODevice::ReadOnly))
        return;
    const QJsonArray records =
        QJsonDocument::fromJson(file.read(1 << 20)).object().value(QLatin1String("jobs")).toArray();
    file.close();
    opened.reset();
    for (const QJsonValue &value : records) {
        const QJsonObject record = value.toObject();
        const std::optional<QUuid> project = Uuid::parse(record.value(QLatin1String("project")).toString());
        const std::optional<QUuid> commandID = Uuid::parse(record.value(QLatin1String("command")).toString());
        const pid_t pid = pid_t(record.value(QLatin1String("group")).toInteger());
        const quint64 started = quint64(record.value(QLatin1String("started")).toInteger());
        const QByteArray commandLine =
            QByteArray::fromBase64(record.value(QLatin1String("commandLine")).toString().toLatin1());
        if (!project || !commandID || pid <= 1 || commandLine.isEmpty() || m_jobs.contains(Key{*project, *commandID}))
            continue;
        const int pidfd = openPidDescriptor(pid);
        if (pidfd < 0)
            continue; // the group's leader is gone
        // Read after the pidfd is open: a matching start time means the pidfd is that very process,
        // and the command line shows it is still the shell that was started, not a program it ran.
        const std::optional<ProcessStat> stat = ProcessStat::read(pid);
        if (!stat || stat->startTicks != started || stat->group != pid || stat->state == 'Z' || stat->state == 'X' ||
            readCommandLine(pid) != commandLine) {
            ::close(pidfd); // ended, or the pid now belongs to another process
            continue;
        }
        const bool stopped = stat->state == 'T';
        const Key key{*project, *commandID};
        qCInfo(lcJobs) << "adopting job" << pid << "of an earlier run";
        // Records of a run that named logs by id have no log name.
        QString name = record.value(QLatin1String("log")).toString();
        if (!isLogName(name))
            name = legacyLogName(key.command);
        Job job{pid,     nullptr, record.value(QLatin1String("name")).toString(), stopped, started, true, commandLine,
                nullptr, name};
        job.log = reopenLog(key, name);
        watch(key, pidfd, std::move(job));
    }
    saveRecords();
}

std::shared_ptr<JobLog> ManagedJobs::reopenLog(const Key &key, const QString &name)
{
    const QString folderPath = logFolder(m_logRoot, key.project);
    const QString path = QDir(folderPath).filePath(name);
    try {
        Descriptor folder(openLogFolder(m_logRoot, folderPath));
        Descriptor pipeFolder(openPipeFolder(m_recordPath, folder.get()));
        const QByteArray pipe = pipeName(key);
        Descriptor reader(::openat(pipeFolder.get(), pipe.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (reader.get() < 0 || ::fstat(reader.get(), &info) != 0 || !S_ISFIFO(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            qCWarning(lcJobs) << "the output of an adopted job cannot be read" << path;
            return nullptr;
        }
        Descriptor log(openLog(folder.get(), QFile::encodeName(name), path));
        auto opened = std::make_shared<JobLog>(folder.release(), QFile::encodeName(name), log.release(),
                                               pipeFolder.release(), pipe, reader.release(), m_logBytes);
        // Every writer may be gone already, which the first read tells.
        opened->pump(JobLog::pumpBudget);
        return opened->isOpen() ? opened : nullptr;
    } catch (const UserFacingError &error) {
        qCWarning(lcJobs) << "the output of an adopted job cannot be logged:" << error.description();
        return nullptr;
    }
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
                                   {QLatin1String("name"), job.name},
                                   {QLatin1String("log"), job.logName},
                                   {QLatin1String("commandLine"), QString::fromLatin1(job.commandLine.toBase64())}});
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
        resume(key);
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

    // The shell stays the group's leader to the end (a last simple command would otherwise replace
    // it), so its command line still shows it is the job that was started when a later run adopts it.
    const QByteArray script = command.command.toUtf8() + QByteArrayLiteral("\nexit $?");
    std::optional<QByteArray> directory;
    if (command.workingDirectory)
        directory = QFile::encodeName(*command.workingDirectory);

    // The job writes to a pipe that this application copies into the log, cutting it at the limit.
    const QString folderPath = logFolder(m_logRoot, key.project);
    Descriptor folder(openLogFolder(m_logRoot, folderPath));
    const QString name = assignLogName(folder.get(), key, command.title);
    const QString logFile = QDir(folderPath).filePath(name);
    Descriptor log(openLog(folder.get(), QFile::encodeName(name), logFile));
    Descriptor pipeFolder(openPipeFolder(m_recordPath, folder.get()));
    const QByteArray pipe = pipeName(key);
    if (::unlinkat(pipeFolder.get(), pipe.constData(), 0) != 0 && errno != ENOENT)
        throw PosixError(errno, QStringLiteral("The pipe for the log “%1” could not be replaced").arg(logFile));
    if (::mkfifoat(pipeFolder.get(), pipe.constData(), 0600) != 0)
        throw PosixError(errno, QStringLiteral("The pipe for the log “%1” could not be made").arg(logFile));
    // A pipe left over from a failed start is of no use to anyone.
    struct PipeRemover {
        int folder;
        const QByteArray &name;
        bool armed = true;
        ~PipeRemover()
        {
            if (armed)
                ::unlinkat(folder, name.constData(), 0);
        }
    } remover{pipeFolder.get(), pipe};
    // The reader first: then the job's end shows as the end of the pipe.
    Descriptor reader(::openat(pipeFolder.get(), pipe.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (reader.get() < 0)
        throw PosixError(errno, QStringLiteral("The pipe for the log “%1” could not be opened").arg(logFile));
    // The job gets both ends, so writing never kills it while no copy of the application reads.
    Descriptor writer(::openat(pipeFolder.get(), pipe.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (writer.get() < 0)
        throw PosixError(errno, QStringLiteral("The pipe for the log “%1” could not be opened").arg(logFile));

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
    // The pipe goes in first, then everything else is closed, which leaves the child room for
    // standard input even when the application's table is full.
    check(posix_spawn_file_actions_adddup2(&setup.actions, writer.get(), 1));
    check(posix_spawn_file_actions_adddup2(&setup.actions, 1, 2));
    check(posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3));
    check(posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0));
    if (directory)
        check(posix_spawn_file_actions_addchdir_np(&setup.actions, directory->constData()));

    const QByteArray shell = jobShell();
    const QByteArray dashC = QByteArrayLiteral("-c");
    char *const arguments[] = {const_cast<char *>(shell.constData()), const_cast<char *>(dashC.constData()),
                               const_cast<char *>(script.constData()), nullptr};

    pid_t pid = 0;
    // File-action failures in the child (a missing working directory) come back here as the
    // spawn's error code, with the child already reaped.
    check(posix_spawn(&pid, shell.constData(), &setup.actions, &setup.attributes, arguments, environ));
    writer.reset();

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
    Job job{pid,
            nullptr,
            command.title,
            false,
            stat ? stat->startTicks : 0,
            false,
            commandLineOf({shell, dashC, script}),
            nullptr,
            name};
    remover.armed = false;
    job.log = std::make_shared<JobLog>(folder.release(), QFile::encodeName(name), log.release(), pipeFolder.release(),
                                       pipe, reader.release(), m_logBytes);
    m_endings.erase(key);
    watch(key, pidfd, std::move(job));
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

void ManagedJobs::pause(const Key &key)
{
    signalGroup(key, SIGSTOP);
}

void ManagedJobs::resume(const Key &key)
{
    signalGroup(key, SIGCONT);
}

void ManagedJobs::signalGroup(const Key &key, int signal)
{
    const bool paused = signal == SIGSTOP;
    const auto found = m_jobs.find(key);
    if (found == m_jobs.end() || found->second.paused == paused)
        return;
    if (::kill(-found->second.pid, signal) == 0) {
        found->second.paused = paused;
        emit changed();
        return;
    }
    // The group is gone; its exit watcher drops the entry.
    if (errno == ESRCH)
        return;
    throw PosixError(errno);
}

void ManagedJobs::terminateAll()
{
    for (const auto &[key, job] : m_jobs) {
        ::kill(-job.pid, SIGTERM);
        // A stopped group cannot act on the termination request until it runs again.
        if (job.paused)
            ::kill(-job.pid, SIGCONT);
    }
}

void ManagedJobs::killRemaining()
{
    for (const auto &[key, job] : m_jobs) {
        qCInfo(lcJobs) << "killing job" << job.pid << "which outlived its termination request";
        ::kill(-job.pid, SIGKILL);
    }
}

void ManagedJobs::endStopping()
{
    m_stopTimer.stop();
    m_stopping = Stopping::no;
    emit stopped();
}

void ManagedJobs::stop()
{
    m_restarts.clear();
    if (m_stopping != Stopping::no)
        return;
    if (m_jobs.empty()) {
        emit stopped();
        return;
    }
    m_stopping = Stopping::asked;
    terminateAll();
    m_stopTimer.start(m_stopGrace);
}

void ManagedJobs::stop(const Key &key)
{
    m_restarts.erase(key);
    const auto found = m_jobs.find(key);
    if (found == m_jobs.end() || found->second.stopping)
        return;
    found->second.stopping = true;
    const pid_t pid = found->second.pid;
    const quint64 started = found->second.started;
    ::kill(-pid, SIGTERM);
    if (found->second.paused)
        ::kill(-pid, SIGCONT);
    const std::weak_ptr<JobLog> output = found->second.log;
    QTimer::singleShot(m_stopGrace, this, [this, key, pid, started, output] {
        // Only the same job: the command may have been started again since. Its leader may have
        // gone while others of its group hold its output open; while they do, the group (and so
        // its number) is still theirs.
        const auto still = m_jobs.find(key);
        const bool leaderRuns = still != m_jobs.end() && still->second.pid == pid && still->second.started == started;
        const std::shared_ptr<JobLog> log = output.lock();
        const bool groupLingers =
            log && log->isOpen() && std::ranges::any_of(m_lingering, [&](const auto &held) { return held == log; });
        if (!leaderRuns && !groupLingers)
            return;
        qCInfo(lcJobs) << "killing job" << pid << "which outlived its termination request";
        ::kill(-pid, SIGKILL);
    });
}

void ManagedJobs::restart(const CommandItem &command, const Key &key)
{
    const auto found = m_jobs.find(key);
    if (found == m_jobs.end()) {
        m_restarts.erase(key);
        start(command, key);
        return;
    }
    stop(key);
    // After stop(), which cancels any earlier restart; the newest command is the one to run.
    m_restarts.insert_or_assign(key, command);
}

void ManagedJobs::startWhenGone(const Key &key, pid_t group, std::weak_ptr<JobLog> log, QDeadlineTimer giveUp)
{
    if (!m_restarts.contains(key))
        return;
    // Gone once nothing of the group holds its output and no member is left to signal; a member
    // that is only waiting to be reaped (a zombie) no longer holds anything.
    const std::shared_ptr<JobLog> output = log.lock();
    const bool holding = output && output->isOpen();
    const bool gone = !holding || ::kill(-group, 0) != 0;
    if (!gone && !giveUp.hasExpired()) {
        QTimer::singleShot(std::chrono::milliseconds(20), this,
                           [this, key, group, log, giveUp] { startWhenGone(key, group, log, giveUp); });
        return;
    }
    const auto pending = m_restarts.extract(key);
    if (m_jobs.contains(key))
        return; // started meanwhile by other means
    try {
        start(pending.mapped(), key);
    } catch (const UserFacingError &error) {
        qCWarning(lcJobs) << "could not restart a job:" << error.description();
        emit exited(key.project,
                    QStringLiteral("%1 could not start again: %2").arg(pending.mapped().title, error.description()));
    }
}

std::optional<ManagedJobs::Ending> ManagedJobs::ending(const Key &key) const
{
    if (m_jobs.contains(key))
        return std::nullopt;
    const auto found = m_endings.find(key);
    return found == m_endings.end() ? std::nullopt : std::optional(found->second);
}

QString ManagedJobs::Ending::badge() const
{
    if (status)
        return QStringLiteral("EXITED %1").arg(*status);
    if (signal == SIGKILL)
        return QStringLiteral("KILLED");
    if (signal)
        return QStringLiteral("EXITED (signal %1)").arg(*signal);
    return QStringLiteral("EXITED");
}

void ManagedJobs::shutdown()
{
    m_restarts.clear();
    if (m_jobs.empty())
        return;
    QDeadlineTimer deadline(m_stopGrace);
    if (m_stopping == Stopping::asked)
        deadline = QDeadlineTimer(m_stopTimer.remainingTimeAsDuration());
    else if (m_stopping == Stopping::no)
        terminateAll();
    m_stopTimer.stop();

    // No event is handled any more: the leaders' exit watches are polled here.
    const auto waitForLeaders = [this](QDeadlineTimer until) {
        std::vector<pollfd> probes;
        for (const auto &[key, job] : m_jobs)
            probes.push_back(pollfd{int(job.source->socket()), POLLIN, 0});
        for (;;) {
            // A job that has much to say on its way out must not wait on a full pipe.
            for (const auto &[key, job] : m_jobs) {
                if (job.log)
                    job.log->pump(JobLog::pumpBudget);
            }
            const auto running = std::ranges::count_if(probes, [](const pollfd &probe) { return probe.revents == 0; });
            if (running == 0)
                return true;
            const qint64 left = until.remainingTime();
            if (left == 0)
                return false;
            std::vector<pollfd> waiting;
            for (const pollfd &probe : probes) {
                if (probe.revents == 0)
                    waiting.push_back(probe);
            }
            const int ready =
                ::poll(waiting.data(), nfds_t(waiting.size()), left < 0 ? 50 : int(std::min<qint64>(left, 50)));
            if (ready < 0 && errno != EINTR)
                return false;
            for (const pollfd &done : waiting) {
                if (done.revents != 0) {
                    for (pollfd &probe : probes) {
                        if (probe.fd == done.fd)
                            probe.revents = done.revents;
                    }
                }
            }
        }
    };
    if (!waitForLeaders(deadline)) {
        killRemaining();
        waitForLeaders(QDeadlineTimer(std::chrono::seconds(1)));
    }
    // The watches still to fire end it, or the timer when the loop turns again.
    m_stopping = Stopping::killed;
    m_stopTimer.start(std::chrono::seconds(1));
}

void ManagedJobs::finish(const Key &key)
{
    QPointer<ManagedJobs> self(this);
    report(key);
    if (self && m_stopping != Stopping::no && m_jobs.empty())
        endStopping();
}

void ManagedJobs::report(const Key &key)
{
    const auto found = m_jobs.find(key);
    if (found == m_jobs.end())
        return;
    Job job = std::move(found->second);
    m_jobs.erase(found);
    release(job);
    // What the shell printed before it ended is in the log before its end is reported; the rest of
    // its group may go on writing.
    const std::weak_ptr<JobLog> output = job.log;
    if (job.log) {
        job.log->pump(std::numeric_limits<qint64>::max());
        if (job.log->isOpen())
            linger(std::move(job.log));
    }

    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(job.pid, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    std::optional<QString> message;
    if (reaped == job.pid) {
        const int signal = status & 0x7f;
        m_endings.insert_or_assign(key, signal != 0 ? Ending{std::nullopt, signal} : Ending{(status >> 8) & 0xff, {}});
        message = signal != 0
                      ? job.name + QStringLiteral(" stopped by signal ") + QString::number(signal)
                      : job.name + QStringLiteral(" exited with status ") + QString::number((status >> 8) & 0xff);
    } else {
        m_endings.insert_or_assign(key, Ending{});
        // An adopted job's shell is usually not our child: it ended, and how is not known here.
        if (job.adopted && reaped < 0 && errno == ECHILD)
            message = job.name + QStringLiteral(" ended");
    }
    saveRecords();
    QPointer<ManagedJobs> self(this);
    emit changed();
    if (!self)
        return;

    if (message) {
        // A listener may discard this table.
        emit exited(key.project, *message);
        if (!self)
            return;
    }
    if (m_restarts.contains(key)) {
        // Members that outlive the leader are killed with it after the grace period at the latest.
        startWhenGone(key, job.pid, output, QDeadlineTimer(m_stopGrace + std::chrono::seconds(1)));
    }
}

void ManagedJobs::linger(std::shared_ptr<JobLog> log)
{
    JobLog *const lingering = log.get();
    log->onEnd = [owner = QPointer<ManagedJobs>(this), lingering] {
        if (owner)
            std::erase_if(owner->m_lingering, [lingering](const auto &held) { return held.get() == lingering; });
    };
    m_lingering.push_back(std::move(log));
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
