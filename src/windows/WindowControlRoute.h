#pragma once
// How Corvane reaches other programs' windows in this session and what it can do with them. A
// window-control backend describes itself with one; the doctor and the About tab show it as given.
#include <QList>
#include <QString>
#include <QStringList>

struct WindowControlRoute {
    enum class Ability { list, park, restore, focus };

    QString name; // the backend ("x11"); empty when windows are left as they are
    QList<Ability> abilities;
    QString reason; // without a backend: why windows cannot be controlled

    static WindowControlRoute unmanaged(const QString &why) { return {{}, {}, why}; }

    bool isManaged() const { return !name.isEmpty(); }

    static QString abilityName(Ability ability)
    {
        switch (ability) {
        case Ability::list:
            return QStringLiteral("list");
        case Ability::park:
            return QStringLiteral("park");
        case Ability::restore:
            return QStringLiteral("restore");
        case Ability::focus:
            return QStringLiteral("focus");
        }
        return {};
    }

    // "x11 (list, park, restore, focus)", or "unmanaged (why)".
    QString describe() const
    {
        if (!isManaged())
            return QStringLiteral("unmanaged (%1)").arg(reason);
        QStringList names;
        for (const Ability ability : abilities)
            names.append(abilityName(ability));
        return names.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, names.join(QStringLiteral(", ")));
    }

    friend bool operator==(const WindowControlRoute &, const WindowControlRoute &) = default;
};
