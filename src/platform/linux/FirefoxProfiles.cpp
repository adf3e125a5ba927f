/*
 * Finds the Firefox profile folder in use from plain text and files. profiles.ini text is split
 * into sections of key/value pairs, which defaultProfile, chosenProfile and profiles each read,
 * while lockingProcess reads a profile's lock link. profileOf tries them in order: the command
 * line's choice first, then a listed profile whose lock names the given process, then the ini's
 * default. Paths in the ini resolve against the profiles folder, command-line paths against the
 * browser's working directory. Nothing is written or kept between calls.
 */
#include "platform/linux/FirefoxProfiles.h"

#include "base/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <utility>

namespace FirefoxProfiles {

namespace {

// One [name] block of the ini, with its key/value pairs in file order; repeated keys are all kept.
struct Section {
    QString name;
    QList<std::pair<QString, QString>> values;

    // The first value stored for key, so a repeated key yields its first occurrence; "" when the
    // key is absent.
    QString value(const QString &key) const
    {
        for (const auto &[k, v] : values) {
            if (k == key)
                return v;
        }
        return {};
    }
};

// Splits the text line by line; blank and comment lines are skipped, and pairs that come before
// the first header or have an empty key ("=x") are dropped.
QList<Section> sections(const QString &ini)
{
    QList<Section> result;
    for (const QString &raw : ini.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // The header without its brackets: "[Profile0]" gives "Profile0".
            result.append({line.mid(1, line.size() - 2), {}});
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || result.isEmpty())
            continue;
        result.last().values.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return result;
}

// An absolute path is kept. A relative one is joined to folder, but only when folder is itself
// absolute, else "". For example "abc.default" in "/home/u/.mozilla/firefox" gives
// "/home/u/.mozilla/firefox/abc.default"; cleanPath then folds ".." and doubled slashes.
QString resolved(const QString &path, const QString &folder)
{
    if (path.isEmpty() || (!QDir::isAbsolutePath(path) && !QDir::isAbsolutePath(folder)))
        return {};
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : folder + QLatin1Char('/') + path);
}

QString profilePath(const Section &profile, const QString &folder)
{
    const QString path = profile.value(QStringLiteral("Path"));
    // IsRelative=0 marks an absolute path; an absolute path is taken as one either way.
    if (profile.value(QStringLiteral("IsRelative")) == QLatin1String("0") && !QDir::isAbsolutePath(path))
        return {};
    return resolved(path, folder);
}

bool isProfile(const Section &section)
{
    return section.name.startsWith(QLatin1String("Profile"));
}

QString readText(const QString &path)
{
    // A profiles.ini is a few lines per profile; anything huge is not one.
    const RegularFile::Contents ini = RegularFile::read(path, 1024 * 1024);
    return ini ? QString::fromUtf8(ini.bytes) : QString();
}

} // namespace

QString profilesFolder(const QString &home, const QString &configHome)
{
    const QString legacy = home + QStringLiteral("/.mozilla/firefox");
    if (QFileInfo(legacy + QStringLiteral("/profiles.ini")).isFile())
        return legacy;
    return configHome + QStringLiteral("/mozilla/firefox");
}

QString defaultProfile(const QString &ini, const QString &folder)
{
    const QList<Section> all = sections(ini);
    // First pass: any [Install…] section with a usable Default wins before any [Profile…] mark is
    // looked at.
    for (const Section &section : all) {
        if (section.name.startsWith(QLatin1String("Install"))) {
            const QString path = resolved(section.value(QStringLiteral("Default")), folder);
            if (!path.isEmpty())
                return path;
        }
    }
    QList<const Section *> profiles;
    for (const Section &section : all) {
        if (!isProfile(section))
            continue;
        profiles.append(&section);
        // A Default=1 profile returns at once, even when its path cannot be resolved and comes
        // back "".
        if (section.value(QStringLiteral("Default")) == QLatin1String("1"))
            return profilePath(section, folder);
    }
    // With no marked default, only a single listed profile counts; two or more unmarked ones give
    // "".
    return profiles.size() == 1 ? profilePath(*profiles.first(), folder) : QString();
}

std::optional<QString> chosenProfile(const QStringList &arguments, const QString &workingDirectory, const QString &ini,
                                     const QString &folder)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Both spellings are accepted, either as a separate argument or joined with "="; the first
        // profile-choosing argument on the command line decides.
        for (const QString &option : {QStringLiteral("--profile"), QStringLiteral("-profile")}) {
            QString path;
            if (argument == option && i + 1 < arguments.size())
                path = arguments.at(i + 1);
            else if (argument.startsWith(option + QLatin1Char('=')))
                path = argument.mid(option.size() + 1);
            else
                continue;
            // "--profile=" with nothing after it ends the search with "" rather than falling back
            // to the lock or the default.
            if (path.isEmpty())
                return QString();
            return resolved(path, workingDirectory);
        }
        // -P is honoured only when a value not starting with "-" follows it, so a bare -P is
        // skipped and the scan goes on.
        if ((argument == QLatin1String("-P") || argument == QLatin1String("--P")) && i + 1 < arguments.size() &&
            !arguments.at(i + 1).startsWith(QLatin1Char('-'))) {
            for (const Section &section : sections(ini)) {
                if (isProfile(section) && section.value(QStringLiteral("Name")) == arguments.at(i + 1))
                    return profilePath(section, folder);
            }
            return QString();
        }
    }
    return std::nullopt;
}

QStringList profiles(const QString &ini, const QString &folder)
{
    QStringList result;
    for (const Section &section : sections(ini)) {
        QString path;
        if (section.name.startsWith(QLatin1String("Install")))
            path = resolved(section.value(QStringLiteral("Default")), folder);
        else if (isProfile(section))
            path = profilePath(section, folder);
        if (!path.isEmpty() && !result.contains(path))
            result.append(path);
    }
    return result;
}

std::optional<qint64> lockingProcess(const QString &profile)
{
    // For a link whose text is "box:+4321", the target's file name is "box:+4321", the part after
    // the last ":+" is "4321", and the result is 4321. A missing link gives an empty target, so no
    // ":+" is found.
    const QString target = QFileInfo(profile + QStringLiteral("/lock")).symLinkTarget();
    // symLinkTarget makes the text an absolute path; only its last part is the link's own text.
    const QString text = QFileInfo(target).fileName();
    const qsizetype plus = text.lastIndexOf(QStringLiteral(":+"));
    if (plus < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = text.mid(plus + 2).toLongLong(&ok);
    return ok && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

QString profileOf(const QStringList &arguments, const QString &workingDirectory, qint64 pid)
{
    // Looked up fresh on each call from the user's home and XDG config folders. An unreadable
    // profiles.ini gives "" text, which leaves only command-line paths able to resolve.
    const QString folder =
        profilesFolder(QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    const QString ini = readText(folder + QStringLiteral("/profiles.ini"));
    if (const auto chosen = chosenProfile(arguments, workingDirectory, ini, folder))
        return *chosen;
    // Chosen in the profile manager, or the default of another install: the lock tells.
    if (pid > 0) {
        // Each listed profile's lock is read in turn, and the first one naming pid wins.
        for (const QString &profile : profiles(ini, folder)) {
            if (lockingProcess(profile) == pid)
                return profile;
        }
    }
    return defaultProfile(ini, folder);
}

} // namespace FirefoxProfiles
