#pragma once
// One table of working directories for both ways a saved command runs (a managed job, a
// terminal's shell line), so the two cannot drift apart. Paths are relative to a fixture root
// laid out by makeFolders(); the application itself runs in "current". A shell started for the
// command sees OLDPWD at "previous" and a CDPATH holding "elsewhere", which also has a "sub dir".
#include <QDir>
#include <QMetaType>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>
#include <optional>

namespace WorkingDirectoryCases {

// Marks a directory meant as an absolute path under the fixture root.
inline const QString underRoot = QStringLiteral("<root>/");

inline bool makeFolders(const QString &root)
{
    const QStringList folders = {QStringLiteral("current/-"),          QStringLiteral("current/~"),
                                 QStringLiteral("current/sub dir"),    QStringLiteral("elsewhere/sub dir"),
                                 QStringLiteral("it's \"odd\" $HOME"), QStringLiteral("previous")};
    for (const QString &folder : folders) {
        if (!QDir(root).mkpath(folder))
            return false;
    }
    return true;
}

// The saved value, with underRoot replaced.
inline std::optional<QString> saved(const std::optional<QString> &directory, const QString &root)
{
    if (!directory || !directory->startsWith(underRoot))
        return directory;
    return root + u'/' + directory->mid(underRoot.size());
}

// What a shell the command runs in would inherit that could mislead a cd.
inline QProcessEnvironment misleadingEnvironment(const QString &root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OLDPWD"), root + QStringLiteral("/previous"));
    environment.insert(QStringLiteral("CDPATH"), root + QStringLiteral("/elsewhere"));
    return environment;
}

// Columns: directory (std::optional<QString>), expected (the folder under the root the command
// runs in), refusal (the message when it must not run at all; then expected is empty).
inline void addRows()
{
    QTest::addColumn<std::optional<QString>>("directory");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("refusal");

    const QString empty = QStringLiteral("This command’s working directory is empty, so the command was not run.");
    using Text = std::optional<QString>;
    QTest::newRow("absent: the application's own") << Text() << QStringLiteral("current") << QString();
    QTest::newRow("dash is a folder, not the previous one")
        << Text(QStringLiteral("-")) << QStringLiteral("current/-") << QString();
    QTest::newRow("empty is refused") << Text(QString()) << QString() << empty;
    QTest::newRow("relative with a space, not from CDPATH")
        << Text(QStringLiteral("sub dir")) << QStringLiteral("current/sub dir") << QString();
    QTest::newRow("tilde is not home") << Text(QStringLiteral("~")) << QStringLiteral("current/~") << QString();
    QTest::newRow("relative going up") << Text(QStringLiteral("../previous")) << QStringLiteral("previous")
                                       << QString();
    QTest::newRow("absolute with quotes, spaces and a dollar")
        << Text(underRoot + QStringLiteral("it's \"odd\" $HOME")) << QStringLiteral("it's \"odd\" $HOME") << QString();
    QTest::newRow("absolute") << Text(underRoot + QStringLiteral("elsewhere/sub dir"))
                              << QStringLiteral("elsewhere/sub dir") << QString();
}

} // namespace WorkingDirectoryCases
