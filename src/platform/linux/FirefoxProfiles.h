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
std::optional<QString> chosenProfile(const QStringList &arguments, const QString &workingDirectory,
                                     const QString &ini, const QString &folder);

// The profile folder a browser started with these arguments in workingDirectory uses, on this
// user's files; "" when none can be told.
QString profileOf(const QStringList &arguments, const QString &workingDirectory);

} // namespace FirefoxProfiles
