#pragma once
// Owns the library file: holds its lock while open, falls back to the backup, refuses to
// overwrite a file someone else changed, keeps one backup and sets unreadable files aside, and
// keeps any version another program puts in place while a save runs.
#include "base/Errors.h"
#include "library/LibraryEncoder.h"
#include "library/PersistedState.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// The library exists but cannot be read, and no backup answers for it. reason() says what is
// wrong with the library ("library: not valid JSON (…)"); the description stays the short text.
class UnreadableLibraryError : public LibraryError {
public:
    UnreadableLibraryError(QString text, QString reason) : LibraryError(std::move(text)), m_reason(std::move(reason)) {}
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

class LibraryFile {
public:
    struct LoadResult {
        std::optional<PersistedState> state; // none: neither the library nor a backup exists
        bool recovered = false;              // the state came from the backup
        QString problem;                     // after a recovery: why the library itself was not read
    };

    // Far beyond any real library; keeps a runaway or hostile file from exhausting memory.
    static constexpr qint64 defaultMaxBytes = qint64(512) * 1024 * 1024;

    // An empty path means the default location ("Corvane/shelf.json" in the XDG data folder).
    // maxBytes bounds both what is read and what is written (never above defaultMaxBytes), so
    // every library this object writes it can read back. Touches no file.
    explicit LibraryFile(const QString &libraryPath = {}, qint64 maxBytes = defaultMaxBytes);
    // Closes the library.
    ~LibraryFile();
    LibraryFile(const LibraryFile &) = delete;
    LibraryFile &operator=(const LibraryFile &) = delete;

    QString path() const { return m_path; }
    QString backupPath() const { return m_path + QStringLiteral(".backup"); }
    QString lockPath() const { return m_path + QStringLiteral(".lock"); }

    static QString defaultLocation();
    // The folder under the data location: "Corvane" for the default (or a missing) identifier,
    // else the identifier itself, so a differently identified build keeps a library of its own.
    static QString libraryFolderName(const QString &bundleIdentifier);

    // What a save that went through has to tell the user besides.
    struct SaveResult {
        // Another program put its own version of the library in place while the save ran;
        // it was kept under this path instead of being overwritten.
        std::optional<QString> keptOutsideVersion;
    };
    // The notice for keptOutsideVersion.
    static QString outsideVersionNotice(const QString &keptPath);

    // Points in a save where tests step in as a failing disk or another program would.
    enum class SaveStep {
        writing,   // the new library is about to be written to its temporary file
        replacing, // it is written and synced; the library on disk is not replaced yet
    };
    // Called at each step on the saving thread; whatever it throws fails the save there.
    void setStepHook(std::function<void(SaveStep)> hook) { m_stepHook = std::move(hook); }

    // Both throw UserFacingError (LibraryError, PosixError, FileError or DecodingError).
    // A successful load opens the library: its lock (lockPath()) stays held until close() or
    // destruction, and a lock held elsewhere fails the load at once (PosixError EBUSY). A save
    // needs the library open.
    LoadResult load();
    SaveResult save(const PersistedState &state);
    // The same save; projects it has written before (the same shared objects) are not encoded
    // again. Not thread-safe: one caller at a time, on any thread.
    SaveResult save(const LibrarySnapshot &snapshot);
    // Releases the lock; a save needs another load first.
    void close();

    // Pretty-printed, sorted keys, sets sorted: the same state always gives the same bytes.
    static QByteArray encode(const PersistedState &state);
    // Throws DecodingError for anything that is not a well-formed library. Reads with simdjson
    // first; whatever that refuses goes through strictDecode(), whose messages are the ones given.
    static PersistedState decode(const QByteArray &bytes);
    // The reference reader over QJsonDocument: decode() accepts exactly what this accepts.
    static PersistedState strictDecode(const QByteArray &bytes);

    // Which file stood in the library's place, for files whose bytes were never read.
    struct FileIdentity {
        quint64 device = 0;
        quint64 inode = 0;
        quint32 mode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
    };

private:
    // A fresh "shelf-unreadable-{UUID}.json" beside the library.
    QString setAsidePath() const;
    // A fresh "shelf-from-another-program-{UUID}.json" beside the library.
    QString outsideVersionPath() const;

    QString m_path;
    qint64 m_maxBytes;
    std::optional<ByteChain> m_lastRead;
    // The snapshot whose encoding is m_lastRead, when this object wrote (or confirmed) it: the
    // same snapshot again saves nothing, and is recognised without encoding it.
    std::optional<LibrarySnapshot> m_lastSaved;
    LibraryEncoder m_encoder;
    bool m_needsRepair = false;
    // After a recovery from a library that could not be read at all (a directory, a FIFO, a
    // file over the size limit): the save moves that file aside instead of copying it.
    std::optional<FileIdentity> m_unreadableFile;
    bool m_writable = false;
    int m_lockDescriptor = -1; // the held lock while the library is open
    std::function<void(SaveStep)> m_stepHook;
};
