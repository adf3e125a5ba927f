#pragma once
// The documents other programs have open, read without their help: the processes behind the
// X11 client windows (their open files and file arguments, and those of their child processes),
// plus the desktop's recent-files list (recently-used.xbel) for programs that read a file and close
// it again. Only things that look like documents are kept: no libraries, fonts, caches, sockets,
// system folders, lock or temporary files. Bounded in time and size; runs on a worker thread.
#include "ports/OpenDocumentObserver.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

class X11Desktop;

class LinuxOpenDocumentObserver : public OpenDocumentObserver {
public:
    static constexpr int documentsPerProgram = 32;

    // display: as for X11Desktop ("" means $DISPLAY); recentFile: "" means the one in $XDG_DATA_HOME.
    explicit LinuxOpenDocumentObserver(QByteArray display = {}, QString recentFile = {});
    ~LinuxOpenDocumentObserver() override;

    QStringList paths() override;
    QStringList heldOpen() override;

    // The documents the processes (and their children) have open or were started with, at most
    // documentsPerProgram per given process. Sorted, without repeats.
    static QStringList documentsOfProcesses(const std::vector<qint64> &pids);
    // Entries of a recently-used.xbel added, changed or visited after since; nothing when the file
    // is missing, a symbolic link, too large or malformed.
    static QStringList recentDocuments(const QString &recentFile, const QDateTime &since);
    // Whether a path names a document worth remembering (absolute, readable text, not a system,
    // cache, lock or temporary file, of a document type). The file must exist and be a regular file.
    static bool isDocument(const QString &path);

    // Pids of the X11 client windows other than this process's.
    std::vector<qint64> windowProcesses();
    // Recent entries since the previous pass (the first pass looks one observation interval back).
    QStringList recentSincePreviousPass();

private:
    QByteArray m_display;
    QString m_recentFile;
    QDateTime m_previousPass;
    std::unique_ptr<X11Desktop> m_desktop;
    // The history's passes and a resume's check may ask at the same time.
    std::mutex m_lock;
};
