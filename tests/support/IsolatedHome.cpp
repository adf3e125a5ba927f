/*
 * Redirects HOME and the four XDG base folders into a temporary folder. The constructor records
 * each variable's previous value, or that it was unset, creates the subfolders and points the
 * variables at them. The destructor puts back exactly what was recorded.
 */
#include "support/IsolatedHome.h"

#include <QDir>
#include <QStandardPaths>
#include <optional>

namespace {
const char *const variables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
}

IsolatedHome::IsolatedHome()
{
    for (const char *name : variables) {
        // nullopt marks a variable that was unset, so the destructor unsets it rather than setting
        // it empty.
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    const QString root = m_dir.path();
    QDir().mkpath(root + QStringLiteral("/.local/share"));
    QDir().mkpath(root + QStringLiteral("/.config"));
    QDir().mkpath(root + QStringLiteral("/.cache"));
    QDir().mkpath(root + QStringLiteral("/.local/state"));
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/.cache")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", (root + QStringLiteral("/.local/state")).toLocal8Bit());
}

IsolatedHome::~IsolatedHome()
{
    // Runs before m_dir is deleted, because members are destroyed after the destructor body.
    for (const auto &[name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}
