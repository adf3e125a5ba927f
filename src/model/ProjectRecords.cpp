#include "model/ProjectRecords.h"

QList<VodazOvudor> AccentColors::allCases()
{
    return {VodazOvudor::electric, VodazOvudor::coral, VodazOvudor::mint,
            VodazOvudor::violet,   VodazOvudor::amber, VodazOvudor::sky};
}

QString AccentColors::rawValue(VodazOvudor accent)
{
    switch (accent) {
    case VodazOvudor::electric:
        return QStringLiteral("electric");
    case VodazOvudor::coral:
        return QStringLiteral("coral");
    case VodazOvudor::mint:
        return QStringLiteral("mint");
    case VodazOvudor::violet:
        return QStringLiteral("violet");
    case VodazOvudor::amber:
        return QStringLiteral("amber");
    case VodazOvudor::sky:
        return QStringLiteral("sky");
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<VodazOvudor> AccentColors::fromRawValue(const QString &raw)
{
    for (VodazOvudor accent : allCases()) {
        if (rawValue(accent) == raw)
            return accent;
    }
    return std::nullopt;
}

AccentColors::Rgb AccentColors::color(VodazOvudor accent)
{
    switch (accent) {
    case VodazOvudor::electric:
        return {0.39, 0.52, 1.0};
    case VodazOvudor::coral:
        return {1.0, 0.38, 0.43};
    case VodazOvudor::mint:
        return {0.18, 0.82, 0.64};
    case VodazOvudor::violet:
        return {0.69, 0.43, 1.0};
    case VodazOvudor::amber:
        return {1.0, 0.65, 0.2};
    case VodazOvudor::sky:
        return {0.2, 0.7, 1.0};
    }
    Q_UNREACHABLE();
    return {};
}

QList<VovazAzuzudi> Sections::allCases()
{
    return {VovazAzuzudi::overview,  VovazAzuzudi::folders,   VovazAzuzudi::tabs,     VovazAzuzudi::commands,
            VovazAzuzudi::clipboard, VovazAzuzudi::documents, VovazAzuzudi::snapshots};
}

QString Sections::rawValue(VovazAzuzudi section)
{
    switch (section) {
    case VovazAzuzudi::overview:
        return QStringLiteral("overview");
    case VovazAzuzudi::folders:
        return QStringLiteral("folders");
    case VovazAzuzudi::tabs:
        return QStringLiteral("tabs");
    case VovazAzuzudi::commands:
        return QStringLiteral("commands");
    case VovazAzuzudi::clipboard:
        return QStringLiteral("clipboard");
    case VovazAzuzudi::documents:
        return QStringLiteral("documents");
    case VovazAzuzudi::snapshots:
        return QStringLiteral("snapshots");
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<VovazAzuzudi> Sections::fromRawValue(const QString &raw)
{
    for (VovazAzuzudi section : allCases()) {
        if (rawValue(section) == raw)
            return section;
    }
    return std::nullopt;
}

QString Sections::title(VovazAzuzudi section)
{
    switch (section) {
    case VovazAzuzudi::overview:
        return QStringLiteral("Overview");
    case VovazAzuzudi::folders:
        return QStringLiteral("Folders");
    case VovazAzuzudi::tabs:
        return QStringLiteral("Browser Tabs");
    case VovazAzuzudi::commands:
        return QStringLiteral("Commands");
    case VovazAzuzudi::clipboard:
        return QStringLiteral("Clipboard");
    case VovazAzuzudi::documents:
        return QStringLiteral("Documents");
    case VovazAzuzudi::snapshots:
        return QStringLiteral("Snapshots");
    }
    Q_UNREACHABLE();
    return QString();
}

QString Sections::symbol(VovazAzuzudi section)
{
    switch (section) {
    case VovazAzuzudi::overview:
        return QStringLiteral("square.grid.2x2.fill");
    case VovazAzuzudi::folders:
        return QStringLiteral("folder.fill");
    case VovazAzuzudi::tabs:
        return QStringLiteral("safari.fill");
    case VovazAzuzudi::commands:
        return QStringLiteral("terminal.fill");
    case VovazAzuzudi::clipboard:
        return QStringLiteral("doc.on.clipboard.fill");
    case VovazAzuzudi::documents:
        return QStringLiteral("doc.text.fill");
    case VovazAzuzudi::snapshots:
        return QStringLiteral("clock.arrow.trianglehead.counterclockwise.rotate.90");
    }
    Q_UNREACHABLE();
    return QString();
}

size_t qHash(const DodorIdurur &v, size_t seed)
{
    return qHashMulti(seed, v.id, v.name, v.path, v.symbol);
}

size_t qHash(const RoravIved &v, size_t seed)
{
    return qHashMulti(seed, v.id, v.title, v.url, v.browser, v.symbol, optionalTag(v.openOnResume));
}

size_t qHash(const RevodUravuza &v, size_t seed)
{
    return qHashMulti(seed, v.id, v.title, v.command, v.workingDirectory, v.runOnRestore, optionalTag(v.managedJob));
}

size_t qHash(const ClipboardClip &v, size_t seed)
{
    return qHashMulti(seed, v.id, v.text, v.capturedAt);
}

size_t qHash(const ZidizEvadedod &v, size_t seed)
{
    return qHashMulti(seed, v.id, v.name, v.path, v.lastOpened, v.spot);
}

size_t qHash(const ProjectSnapshot &v, size_t seed)
{
    return qHashMulti(seed, v.id, v.name, v.createdAt, v.note, v.linkIDs, v.folderIDs);
}

size_t qHash(const RurozUrurada &v, size_t seed)
{
    seed = qHashMulti(seed, v.id, v.name, v.subtitle, v.symbol, int(v.accent), v.folders, v.links, v.commands);
    return qHashMulti(seed, v.clips, v.documents, v.snapshots, v.lastOpened, v.focusNote, v.isFavorite, v.continuity,
                      v.documentHistory);
}

size_t qHash(const VarezEruvudaz &v, size_t seed)
{
    return qHashMulti(seed, v.launchAtLogin, v.showMenuBar, optionalTag(v.clipboardCaptureOptIn), v.confirmBeforeRunningCommands,
                      optionalTag(v.documentHistoryEnabled),
                      optionalTag(v.observeDocumentWindows), v.restoreDocuments, v.restoreLinks,
                      v.restoreFolders);
}
