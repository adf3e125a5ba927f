#pragma once
// Which Firefox profile folder is in use: the one named on the running browser's command line,
// else the default of profiles.ini. Reads files only.
#include <QString>
#include <QStringList>
#include <optional>

namespace FirefoxProfiles {

// The folder holding profiles.ini: ~/.mozilla/firefox when it has one (older installs keep
// using it), else the XDG config folder's mozilla/firefox.
QString profilesFolder(const QString &home, const QString &configHome);

// The default profile of a profiles.ini text whose relative paths start at folder; "" when it
// names none. An install's own default ([Install…] Default=) is what the browser opens, so it
// comes before the older [Profile…] Default=1 mark; a lone profile is the default by itself.
QString defaultProfile(const QString &ini, const QString &folder);

// The profile a browser command line chooses: --profile/-profile PATH (relative to
// workingDirectory, the browser's own), or -P NAME looked up in the ini ("" when the ini has no
// such name). None when the command line chooses no profile.
std::optional<QString> chosenProfile(const QStringList &arguments, const QString &workingDirectory, const QString &ini,
                                     const QString &folder);

// Every profile folder a profiles.ini text lists, installs' defaults included, each once.
QStringList profiles(const QString &ini, const QString &folder);

// The process whose Firefox holds profile open, from the profile's "lock" symbolic link
// ("{host}:+{pid}"); none when it is not locked or the link says something else.
std::optional<qint64> lockingProcess(const QString &profile);

// The profile folder of the browser process pid, started with these arguments in
// workingDirectory, on this user's files: the one its command line names, else the listed one it
// holds locked, else the default. "" when none can be told.
QString profileOf(const QStringList &arguments, const QString &workingDirectory, qint64 pid = 0);

} // namespace FirefoxProfiles
