#include "library/LibraryFile.h"

#include "BundleInfo.h"
#include "base/Descriptor.h"
#include "base/Errors.h"
#include "library/FastDecoder.h"
#include "library/LibraryLogging.h"
#include "model/JsonCoding.h"
#include "model/JsonKeys.h"
#include "model/JsonWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace {

const QString openFirstMessage = QStringLiteral("Open a readable shelf library before saving.");
const QString changedOnDiskMessage =
    QStringLiteral("The library changed on disk. Save a copy of your edits before reopening it.");
const QString noBackupMessage = QStringLiteral("The shelf library could not be read and there is no usable backup.");

constexpr qint64 maxLibraryBytes = LibraryFile::defaultMaxBytes;

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

int lastErrno(int fallback)
{
    return errno != 0 ? errno : fallback;
}

[[noreturn]] void throwPosix(int code, const QString &path)
{
    throw PosixError(code, path);
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 megabyte = 1024 * 1024;
    return bytes % megabyte == 0 ? QStringLiteral("%1 MB").arg(bytes / megabyte)
                                 : QStringLiteral("%1 bytes").arg(bytes);
}

QString tooLargeMessage(const QString &path, qint64 limit)
{
    return QStringLiteral("%1 is too large to be a shelf library (more than %2).").arg(path, sizeText(limit));
}

void makeFolder(const QByteArray &folder)
{
    if (::mkdir(folder.constData(), 0700) == 0)
        return;
    int code = errno;
    if (code == ENOENT) {
        const qsizetype slash = folder.lastIndexOf('/');
        if (slash > 0) {
            makeFolder(folder.left(slash));
            if (::mkdir(folder.constData(), 0700) == 0)
                return;
            code = errno;
        }
    }
    if (code == EEXIST) {
        struct stat info {};
        if (::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            return;
        code = ENOTDIR;
    }
    throwPosix(code, QFile::decodeName(folder));
}

// Held from a load for as long as the library stays open, so a second copy of the application
// cannot open it meanwhile; never waited for, because that copy must not hang on the first.
class LibraryLock {
public:
    // Takes over a lock this process already holds.
    explicit LibraryLock(int heldDescriptor) : m_fd(heldDescriptor) {}
    explicit LibraryLock(const QString &lockPath)
    {
        m_fd = ::open(nativePath(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
        if (m_fd < 0)
            throwPosix(lastErrno(EIO), lockPath);
        int result;
        do {
            errno = 0;
            result = ::flock(m_fd, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            // "Held elsewhere" is reported as busy, like any unexpected answer.
            const int code = (errno == EWOULDBLOCK || errno == 0) ? EBUSY : errno;
            ::close(m_fd);
            throwPosix(code, lockPath);
        }
    }
    ~LibraryLock()
    {
        if (m_fd < 0)
            return;
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    // Hands the held lock on; this object no longer releases it.
    int release() { return std::exchange(m_fd, -1); }
    LibraryLock(const LibraryLock &) = delete;
    LibraryLock &operator=(const LibraryLock &) = delete;

private:
    int m_fd = -1;
};

// A regular file of at most `limit` bytes, open for reading, with what fstat said of it.
struct OpenedFile {
    Descriptor file;
    struct stat info {};
};

// The one way a library file is opened for reading; none when nothing is at path. A folder, a
// FIFO or a device in its place, or a file over the limit, is refused before any byte is read.
std::optional<OpenedFile> openRegularFile(const QString &path, qint64 limit)
{
    // O_NONBLOCK: a FIFO in the library's place must not hang the application.
    OpenedFile opened{Descriptor(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))};
    if (opened.file.get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throwPosix(lastErrno(EIO), path);
    }
    if (::fstat(opened.file.get(), &opened.info) != 0)
        throwPosix(lastErrno(EIO), path);
    if (S_ISDIR(opened.info.st_mode))
        throwPosix(EISDIR, path);
    if (!S_ISREG(opened.info.st_mode))
        throw FileError(QStringLiteral("%1 is not a regular file.").arg(path));
    if (opened.info.st_size > limit)
        throw FileError(tooLargeMessage(path, limit));
    return opened;
}

// Up to `size` bytes into buffer; 0 at the end of the file.
ssize_t readSome(int fd, char *buffer, size_t size, const QString &path)
{
    for (;;) {
        const ssize_t count = ::read(fd, buffer, size);
        if (count >= 0)
            return count;
        if (errno != EINTR)
            throwPosix(lastErrno(EIO), path);
    }
}

// The file's bytes, or none when it does not exist.
std::optional<QByteArray> readFile(const QString &path, qint64 limit = maxLibraryBytes)
{
    const std::optional<OpenedFile> opened = openRegularFile(path, limit);
    if (!opened)
        return std::nullopt;

    QByteArray bytes;
    // Spare room past the end lets the fast decoder read the bytes in place.
    bytes.reserve(qsizetype(opened->info.st_size) + 64);
    char buffer[65536];
    for (;;) {
        const ssize_t count = readSome(opened->file.get(), buffer, sizeof buffer, path);
        if (count == 0)
            break;
        if (bytes.size() + count > limit)
            throw FileError(tooLargeMessage(path, limit));
        bytes.append(buffer, count);
    }
    return bytes;
}

// Whether the file holds exactly `expected`, read in small blocks: no copy of a large library
// is made to compare it. Refuses what readFile refuses.
enum class FileMatch { missing, same, different };
LibraryFile::FileIdentity identityFrom(const struct stat &info)
{
    return LibraryFile::FileIdentity{quint64(info.st_dev), quint64(info.st_ino), quint32(info.st_mode),
                                     qint64(info.st_size),
                                     qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// `identity`, when given, receives which file was compared.
FileMatch matchFile(const QString &path, const ByteChain &expected, qint64 limit,
                    LibraryFile::FileIdentity *identity = nullptr)
{
    const std::optional<OpenedFile> opened = openRegularFile(path, limit);
    if (!opened)
        return FileMatch::missing;
    if (identity)
        *identity = identityFrom(opened->info);
    if (opened->info.st_size != expected.size())
        return FileMatch::different;

    char buffer[65536];
    const std::vector<QByteArray> &pieces = expected.pieces();
    size_t piece = 0;
    qsizetype offset = 0;
    for (;;) {
        const ssize_t count = readSome(opened->file.get(), buffer, sizeof buffer, path);
        if (count == 0)
            return piece == pieces.size() ? FileMatch::same : FileMatch::different;
        qsizetype at = 0;
        while (at < count) {
            if (piece == pieces.size())
                return FileMatch::different; // grew while being read
            const qsizetype step = std::min<qsizetype>(count - at, pieces[piece].size() - offset);
            if (std::memcmp(buffer + at, pieces[piece].constData() + offset, size_t(step)) != 0)
                return FileMatch::different;
            at += step;
            offset += step;
            if (offset == pieces[piece].size()) {
                ++piece;
                offset = 0;
            }
        }
    }
}

void writeAll(int fd, const QByteArray &bytes, const QString &path)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t count = ::write(fd, data, size_t(left));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throwPosix(lastErrno(EIO), path);
        }
        data += count;
        left -= count;
    }
}

void writeAll(int fd, const ByteChain &bytes, const QString &path)
{
    // writev in batches; a short write resumes inside the piece where it stopped.
    const std::vector<QByteArray> &pieces = bytes.pieces();
    size_t next = 0;
    qsizetype offset = 0;
    while (next < pieces.size()) {
        iovec parts[256];
        int count = 0;
        for (size_t i = next; i < pieces.size() && count < int(std::size(parts)); ++i, ++count) {
            const qsizetype skip = i == next ? offset : 0;
            parts[count].iov_base = const_cast<char *>(pieces[i].constData() + skip);
            parts[count].iov_len = size_t(pieces[i].size() - skip);
        }
        ssize_t written = ::writev(fd, parts, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwPosix(lastErrno(EIO), path);
        }
        while (written > 0) {
            const qsizetype left = pieces[next].size() - offset;
            if (written >= left) {
                written -= left;
                ++next;
                offset = 0;
            } else {
                offset += written;
                written = 0;
            }
        }
    }
}

void syncFolder(const QByteArray &folder)
{
    // Best effort: once the rename is done the new file is in place, and reporting a
    // failure now would make the next save mistake our own file for someone else's.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QByteArray folderOf(const QString &path)
{
    return nativePath(QFileInfo(path).absolutePath());
}

// The whole content on disk before the descriptor is given up; a failing close counts too.
template <typename Bytes> void writeSyncAndClose(Descriptor &file, const Bytes &bytes, const QString &path)
{
    const int fd = file.get();
    writeAll(fd, bytes, path);
    if (::fsync(fd) != 0)
        throwPosix(lastErrno(EIO), path);
    if (file.close() != 0)
        throwPosix(lastErrno(EIO), path);
}

// mkostemp's six characters after ".{name}."; nothing else is ever named like this.
QByteArray temporaryTemplate(const QString &path)
{
    return folderOf(path) + "/." + nativePath(QFileInfo(path).fileName()) + ".XXXXXX";
}

// A save killed between creating its temporary file and renaming it leaves the file behind.
// Called under the lock, so no save of ours is writing one now.
void removeStaleTemporaries(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const QRegularExpression pattern(QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(name)));
    const QDir folder(QFileInfo(path).absolutePath());
    const QStringList candidates = folder.entryList({QLatin1Char('.') + name + QStringLiteral(".??????")},
                                                    QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &candidate : candidates) {
        if (!pattern.match(candidate).hasMatch())
            continue;
        const QByteArray native = nativePath(folder.filePath(candidate));
        struct stat info {};
        // A symbolic link or anything but a plain file is not ours.
        if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::unlink(native.constData()) == 0)
            qCInfo(lcLibrary) << "Removed the unfinished temporary file" << folder.filePath(candidate);
        else
            qCWarning(lcLibrary) << "Could not remove the unfinished temporary file" << folder.filePath(candidate);
    }
}

// Temporary file beside the target, then rename: readers see the old or the new file, never half.
void writeAtomically(const QString &path, const ByteChain &bytes)
{
    const QByteArray folder = folderOf(path);
    QByteArray temporary = temporaryTemplate(path);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        throwPosix(lastErrno(EIO), path);
    Descriptor file(fd);
    try {
        writeSyncAndClose(file, bytes, path);
        if (::rename(temporary.constData(), nativePath(path).constData()) != 0)
            throwPosix(lastErrno(EIO), path);
    } catch (...) {
        // The caller reports why; the log keeps which temporary file was removed.
        qCWarning(lcLibrary) << "Writing" << path << "failed; removing" << QFile::decodeName(temporary);
        ::unlink(temporary.constData());
        throw;
    }
    syncFolder(folder);
}

// A file of ours under a temporary name, removed unless handed on.
class OwnedTemporary {
public:
    explicit OwnedTemporary(QByteArray name) : m_name(std::move(name)) {}
    OwnedTemporary(OwnedTemporary &&other) noexcept : m_name(std::exchange(other.m_name, {})) {}
    OwnedTemporary &operator=(OwnedTemporary &&) = delete;
    ~OwnedTemporary()
    {
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    const QByteArray &name() const { return m_name; }
    void release() { m_name.clear(); }

private:
    QByteArray m_name;
};

// The new library, written and synced under a temporary name beside it. Nothing else is touched,
// so a failing write (a full disk) leaves the library and its backup as they were.
OwnedTemporary writeTemporary(const QString &path, const ByteChain &bytes,
                              const std::function<void(LibraryFile::SaveStep)> &hook)
{
    QByteArray name = temporaryTemplate(path);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        throwPosix(lastErrno(EIO), path);
    OwnedTemporary temporary(name);
    Descriptor file(fd);
    try {
        if (hook)
            hook(LibraryFile::SaveStep::writing);
        writeSyncAndClose(file, bytes, path);
    } catch (...) {
        qCWarning(lcLibrary) << "Writing" << path << "failed; removing" << QFile::decodeName(name);
        throw;
    }
    return temporary;
}

enum class Placement { swapped, placedNew, swapUnsupported };

// Puts `from` at `to` in one step. Where a file stands at `to`, the two trade names, so what
// was displaced is still there under `from`, whoever put it there and whenever.
Placement putInPlace(const QByteArray &from, const QByteArray &to, const QString &path)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
            return Placement::swapped;
        int code = errno;
        if (code == ENOENT) {
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
                return Placement::placedNew;
            code = errno;
            if (code == EEXIST)
                continue; // appeared meanwhile: trade places with it instead
        }
        if (code == EINVAL || code == ENOSYS || code == EOPNOTSUPP)
            return Placement::swapUnsupported;
        throwPosix(code != 0 ? code : EIO, path);
    }
    throwPosix(EBUSY, path);
}

// Whether the file at `path` is the one compared before (or holds the same bytes).
bool isKnownFile(const QByteArray &path, const std::optional<LibraryFile::FileIdentity> &known,
                 const ByteChain &knownBytes, qint64 limit)
{
    if (!known)
        return false;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (identityFrom(info) == *known)
        return true;
    try {
        return matchFile(QFile::decodeName(path), knownBytes, limit) == FileMatch::same;
    } catch (const UserFacingError &error) {
        qCWarning(lcLibrary) << "Could not compare" << QFile::decodeName(path) << ":" << error.description();
        return false;
    }
}

void renameOrThrow(const QByteArray &from, const QString &to)
{
    if (::rename(from.constData(), nativePath(to).constData()) != 0)
        throwPosix(lastErrno(EIO), to);
}

// What one save needs to put its file in the library's place.
struct Replacement {
    QString library;
    QString backup;
    std::optional<LibraryFile::FileIdentity> known; // the file the save compared, if one stood there
    const ByteChain *knownBytes;                    // its content
    bool displacedBecomesBackup;                    // else a displaced known file is dropped
    QString outsideVersion;                         // where any other file found in the way is kept
    qint64 limit;
};

// Where the filesystem cannot swap two names, the window is only narrowed: the backup is a copy
// (never a second name of the library), and a file that is not the one compared is moved aside
// just before the rename.
std::optional<QString> replaceWithoutSwap(const Replacement &step, OwnedTemporary &fresh)
{
    const QByteArray target = nativePath(step.library);
    if (step.displacedBecomesBackup && step.known)
        writeAtomically(step.backup, *step.knownBytes);
    std::optional<QString> kept;
    struct stat info {};
    if (::lstat(target.constData(), &info) == 0 && !isKnownFile(target, step.known, *step.knownBytes, step.limit)) {
        renameOrThrow(target, step.outsideVersion);
        kept = step.outsideVersion;
    }
    renameOrThrow(fresh.name(), step.library);
    fresh.release();
    syncFolder(folderOf(step.library));
    return kept;
}

// Puts the written file in the library's place and looks at what it displaced: the file the
// save compared becomes the backup (or is dropped); anything else was put there by another
// program after the comparison, and is kept under step.outsideVersion, whose path is returned.
std::optional<QString> replaceLibrary(const Replacement &step, OwnedTemporary &fresh)
{
    const QByteArray target = nativePath(step.library);
    switch (putInPlace(fresh.name(), target, step.library)) {
    case Placement::placedNew:
        // Nothing stood there: the file compared, if any, was removed meanwhile.
        fresh.release();
        syncFolder(folderOf(step.library));
        return std::nullopt;
    case Placement::swapUnsupported:
        qCInfo(lcLibrary) << "Replacing the library without a swap: the filesystem cannot exchange names";
        return replaceWithoutSwap(step, fresh);
    case Placement::swapped:
        break;
    }
    // `fresh` now names what stood in the library's place.
    const bool known = isKnownFile(fresh.name(), step.known, *step.knownBytes, step.limit);
    std::optional<QString> kept;
    try {
        if (!known) {
            renameOrThrow(fresh.name(), step.outsideVersion);
            fresh.release();
            kept = step.outsideVersion;
            qCWarning(lcLibrary) << "Another program replaced the library while it was saved; its version was kept as"
                                 << step.outsideVersion;
        } else if (step.displacedBecomesBackup) {
            // The previous library itself, not a copy, and never a second name of the new one.
            renameOrThrow(fresh.name(), step.backup);
            fresh.release();
        }
    } catch (...) {
        // Trading names back undoes the save; `fresh` then holds the new bytes again.
        if (::renameat2(AT_FDCWD, fresh.name().constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0) {
            qCCritical(lcLibrary) << "Could not put the displaced library back; it stays as"
                                  << QFile::decodeName(fresh.name()) << ":" << std::strerror(errno);
            fresh.release();
        }
        throw;
    }
    syncFolder(folderOf(step.library));
    return kept;
}

// Creates a new file and fails rather than replace anything already there.
void writeNewFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = nativePath(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd < 0)
        throwPosix(lastErrno(EIO), path);
    Descriptor file(fd);
    try {
        writeSyncAndClose(file, bytes, path);
    } catch (...) {
        // The caller reports the failure itself; a partial copy must not pass for a whole one.
        qCWarning(lcLibrary) << "Writing" << path << "failed; removing it";
        ::unlink(native.constData());
        throw;
    }
    syncFolder(folderOf(path));
}

const QRegularExpression &setAsideName()
{
    static const QRegularExpression pattern(
        QStringLiteral("^shelf-unreadable-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json$"));
    return pattern;
}

// The set-aside copies in the library's folder, by path.
QStringList setAsideCopies(const QString &folderPath)
{
    QStringList copies;
    const QDir folder(folderPath);
    const QStringList names = folder.entryList({QStringLiteral("shelf-unreadable-*.json")}, QDir::Files);
    for (const QString &name : names) {
        if (setAsideName().match(name).hasMatch())
            copies << folder.filePath(name);
    }
    return copies;
}

// A kill between creating a set-aside copy and writing it leaves an empty file, which keeps
// nothing of the user's.
void removeEmptySetAsideCopies(const QString &folderPath)
{
    for (const QString &path : setAsideCopies(folderPath)) {
        const QByteArray native = nativePath(path);
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0)
            continue;
        if (::unlink(native.constData()) == 0)
            qCInfo(lcLibrary) << "Removed the empty set-aside copy" << path;
    }
}

// An earlier start may have set these very bytes aside and been stopped before replacing the
// library; a second copy would keep nothing more.
bool alreadySetAside(const QString &folderPath, const QByteArray &bytes)
{
    for (const QString &path : setAsideCopies(folderPath)) {
        if (QFileInfo(path).size() != bytes.size())
            continue;
        try {
            if (readFile(path, bytes.size()) == bytes)
                return true;
        } catch (const UserFacingError &error) {
            qCWarning(lcLibrary) << "Could not compare the set-aside copy" << path << ":" << error.description();
        }
    }
    return false;
}

std::optional<LibraryFile::FileIdentity> identityOf(const QString &path)
{
    struct stat info {};
    if (::stat(nativePath(path).constData(), &info) != 0)
        return std::nullopt;
    return identityFrom(info);
}

template <typename T> T decodePart(const QJsonValue &value, const QString &where)
{
    try {
        return Json::decode<T>(value);
    } catch (const DecodingError &error) {
        throw DecodingError(QStringLiteral("library: %1: %2").arg(where, error.description()));
    }
}

} // namespace

LibraryFile::~LibraryFile()
{
    close();
}

void LibraryFile::close()
{
    m_writable = false;
    if (m_lockDescriptor >= 0)
        LibraryLock released(std::exchange(m_lockDescriptor, -1));
}

LibraryFile::LibraryFile(const QString &libraryPath, qint64 maxBytes)
    : m_path(libraryPath.isEmpty() ? defaultLocation() : libraryPath), m_maxBytes(std::min(maxBytes, defaultMaxBytes))
{
}

QString LibraryFile::libraryFolderName(const QString &bundleIdentifier)
{
    // The data folder of existing libraries; it does not follow the product name.
    if (bundleIdentifier.isEmpty() || bundleIdentifier == QStringLiteral("app.corvane.Corvane") ||
        bundleIdentifier == QStringLiteral("com.corvane.mac"))
        return QStringLiteral("Corvane");
    return bundleIdentifier;
}

QString LibraryFile::defaultLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           libraryFolderName(BundleInfo::identifier()) + QStringLiteral("/shelf.json");
}

LibraryFile::LoadResult LibraryFile::load()
{
    m_writable = false;
    m_lastSaved.reset();
    // A reload keeps the lock it already holds.
    if (m_lockDescriptor < 0) {
        makeFolder(folderOf(m_path));
        m_lockDescriptor = LibraryLock(lockPath()).release();
    }
    // Released again if the load fails: the library then stays closed.
    LibraryLock lock(std::exchange(m_lockDescriptor, -1));
    removeStaleTemporaries(m_path);
    removeStaleTemporaries(backupPath());
    removeEmptySetAsideCopies(QFileInfo(m_path).absolutePath());

    m_needsRepair = false;
    m_unreadableFile.reset();

    // Whatever keeps the library from being read (a directory, a FIFO, its size, its bytes)
    // is answered by the backup below; the reason goes to the caller and the log.
    std::optional<QByteArray> primary;
    bool present = false;
    QString problem;
    try {
        primary = readFile(m_path, m_maxBytes);
        present = primary.has_value();
    } catch (const UserFacingError &error) {
        // Without knowing which file it was, a later save could not tell it from another one.
        m_unreadableFile = identityOf(m_path);
        if (!m_unreadableFile)
            throw;
        present = true;
        problem = userMessage(error);
        qCWarning(lcLibrary) << "The library" << m_path << "could not be read:" << problem;
    }

    std::optional<PersistedState> state;
    if (primary) {
        try {
            state = decode(*primary);
        } catch (const DecodingError &error) {
            // Answered by the backup below; the reason goes to the caller and the log.
            problem = userMessage(error);
            qCWarning(lcLibrary) << "The library" << m_path << "could not be read:" << problem;
        }
    }
    if (!state) {
        const std::optional<QByteArray> backup = readFile(backupPath(), m_maxBytes);
        if (backup) {
            state = decode(*backup);
            m_needsRepair = true;
        } else if (present) {
            m_unreadableFile.reset();
            throw UnreadableLibraryError(noBackupMessage, problem);
        }
    }

    // After a recovery these are the unreadable bytes: the next save must find them unchanged
    // before it sets them aside.
    m_lastRead = primary ? std::optional(ByteChain(*primary)) : std::nullopt;
    m_writable = true;
    m_lockDescriptor = lock.release();
    return {std::move(state), m_needsRepair, problem};
}

LibraryFile::SaveResult LibraryFile::save(const PersistedState &state)
{
    return save(LibrarySnapshot::of(state));
}

LibraryFile::SaveResult LibraryFile::save(const LibrarySnapshot &snapshot)
{
    // The same shared projects, selection and settings encode to the bytes last written.
    const bool sameAsSaved = !m_needsRepair && m_lastSaved && m_lastSaved->sharesAll(snapshot);
    ByteChain bytes = sameAsSaved ? ByteChain() : m_encoder.encode(snapshot);
    // A library the next load would refuse is never written: it would replace a readable one.
    if (bytes.size() > m_maxBytes)
        throw LibraryError(
            QStringLiteral(
                "The library could not be written: at %1 it would be larger than Corvane can read back (%2).")
                .arg(sizeText(bytes.size()), sizeText(m_maxBytes)));

    // The lock taken by the load is still held: only an open library is written.
    if (!m_writable || m_lockDescriptor < 0)
        throw LibraryError(openFirstMessage);
    makeFolder(folderOf(m_path));

    if (m_unreadableFile) {
        // Its bytes were never read, so it cannot be copied: the very same file is moved aside
        // whole, and only while it is still the one the load found.
        if (identityOf(m_path) != m_unreadableFile)
            throw LibraryError(changedOnDiskMessage);
        const QString setAside = setAsidePath();
        if (::rename(nativePath(m_path).constData(), nativePath(setAside).constData()) != 0)
            throwPosix(lastErrno(EIO), m_path);
        qCWarning(lcLibrary) << "Moved the unreadable library" << m_path << "to" << setAside;
        syncFolder(folderOf(m_path));
        // The library is now absent; the backup still holds the recovered state.
        m_unreadableFile.reset();
        m_lastRead.reset();
    }

    // Compared block by block with what this object last read or wrote: a file found the same
    // is that content, so the steps below use m_lastRead for it without reading it into memory.
    FileIdentity compared;
    const FileMatch match = matchFile(m_path, m_lastRead.value_or(ByteChain()), m_maxBytes, &compared);
    const bool present = match != FileMatch::missing;
    const bool sameAsKnown = m_lastRead ? match == FileMatch::same : !present;
    if (!sameAsKnown)
        throw LibraryError(changedOnDiskMessage);
    // m_lastSaved is only ever set together with m_lastRead, so the check above found the
    // file holding exactly the encoding of this snapshot.
    if (sameAsSaved) {
        Q_ASSERT(present && m_lastRead);
        return {};
    }
    if (present && *m_lastRead == bytes && !m_needsRepair) {
        m_lastSaved = snapshot;
        return {};
    }

    if (m_needsRepair) {
        // The backup holds the recovered state; keep it and keep the unreadable bytes too,
        // once. An empty file holds nothing to keep.
        if (present && !m_lastRead->isEmpty()) {
            const QByteArray current = m_lastRead->joined();
            if (!alreadySetAside(QFileInfo(m_path).absolutePath(), current))
                writeNewFile(setAsidePath(), current);
        }
    } else if (!present) {
        writeAtomically(backupPath(), bytes);
    }
    OwnedTemporary fresh = writeTemporary(m_path, bytes, m_stepHook);
    if (m_stepHook)
        m_stepHook(SaveStep::replacing);
    // The file compared above may no longer be the one in place: the replacement finds out.
    const ByteChain none;
    const Replacement step{m_path,
                           backupPath(),
                           present ? std::optional(compared) : std::nullopt,
                           m_lastRead ? &*m_lastRead : &none,
                           present && !m_needsRepair,
                           outsideVersionPath(),
                           m_maxBytes};
    SaveResult result;
    result.keptOutsideVersion = replaceLibrary(step, fresh);

    m_lastRead = std::move(bytes);
    m_needsRepair = false;
    m_lastSaved = snapshot;
    return result;
}

QString LibraryFile::outsideVersionNotice(const QString &keptPath)
{
    return QStringLiteral("Another program changed your library while Corvane saved; its version was kept as %1.")
        .arg(keptPath);
}

QString LibraryFile::outsideVersionPath() const
{
    return QFileInfo(m_path).absolutePath() + QStringLiteral("/shelf-from-another-program-") +
           Uuid::text(Uuid::fresh()) + QStringLiteral(".json");
}

QString LibraryFile::setAsidePath() const
{
    return QFileInfo(m_path).absolutePath() + QStringLiteral("/shelf-unreadable-") + Uuid::text(Uuid::fresh()) +
           QStringLiteral(".json");
}

// The reference encoding: LibraryEncoder's bytes are compared with these.
QByteArray LibraryFile::encode(const PersistedState &state)
{
    // Written directly rather than through a QJsonDocument, with the very same bytes.
    namespace K = Keys::Library;
    JsonWriter out;
    out.beginObject();
    out.key(K::projects);
    out.beginArray();
    for (const Project &project : state.projects)
        Json::write(out, project);
    out.endArray();
    if (state.selectedProjectID) {
        out.key(K::selectedProjectID);
        out.value(*state.selectedProjectID);
    }
    out.key(K::settings);
    Json::write(out, state.settings);
    out.endObject();

    // A NaN or infinity would be written as null, and such a file could not be read back.
    if (out.wroteNonFiniteNumber())
        throw LibraryError(QStringLiteral("The library could not be written: it holds a number that is not finite."));
    return out.take();
}

PersistedState LibraryFile::decode(const QByteArray &bytes)
{
    if (bytes.size() <= maxLibraryBytes) {
        if (std::optional<PersistedState> state = FastDecoder::decode(bytes))
            return std::move(*state);
    }
    // Refused by the fast reader: the strict one gives the reason (or, for the few inputs only
    // it reads, such as an escaped lone surrogate, the state).
    return strictDecode(bytes);
}

PersistedState LibraryFile::strictDecode(const QByteArray &bytes)
{
    if (bytes.size() > maxLibraryBytes)
        throw DecodingError(
            QStringLiteral("library: the file is larger than %1 MB.").arg(maxLibraryBytes / (1024 * 1024)));
    // Qt's parser would quietly replace broken sequences, and a later save would then
    // rewrite the user's text.
    if (!QByteArrayView(bytes).isValidUtf8())
        throw DecodingError(QStringLiteral("library: the file is not valid UTF-8 text."));

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("library: not valid JSON (%1 at byte %2).")
                                .arg(parseError.errorString())
                                .arg(parseError.offset));
    if (!document.isObject())
        throw DecodingError(QStringLiteral("library: the top level is not a JSON object."));
    const QJsonObject root = document.object();

    namespace K = Keys::Library;
    PersistedState state;

    const QJsonValue projects = root.value(K::projects);
    if (projects.isUndefined())
        throw DecodingError(QStringLiteral("library: missing key '%1'").arg(K::projects));
    if (!projects.isArray())
        throw DecodingError(QStringLiteral("library: key '%1' is not an array").arg(K::projects));
    const QJsonArray projectList = projects.toArray();
    state.projects.reserve(size_t(projectList.size()));
    for (qsizetype i = 0; i < projectList.size(); ++i)
        state.projects.push_back(
            decodePart<Project>(projectList.at(i), QStringLiteral("%1[%2]").arg(K::projects).arg(i)));

    const QJsonValue selected = root.value(K::selectedProjectID);
    if (selected.isString()) {
        state.selectedProjectID = Uuid::parse(selected.toString());
        if (!state.selectedProjectID)
            throw DecodingError(QStringLiteral("library: key '%1' is not a UUID").arg(K::selectedProjectID));
    } else if (!selected.isUndefined() && !selected.isNull()) {
        throw DecodingError(QStringLiteral("library: key '%1' is not a string").arg(K::selectedProjectID));
    }

    const QJsonValue settings = root.value(K::settings);
    if (settings.isUndefined())
        throw DecodingError(QStringLiteral("library: missing key '%1'").arg(K::settings));
    state.settings = decodePart<AppSettings>(settings, K::settings);

    for (Project &project : state.projects)
        markDocumentWindows(project);
    return state;
}
