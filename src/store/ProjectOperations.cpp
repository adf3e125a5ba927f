// Creating, copying, removing and marking projects, and the shelf a capture draft makes.
#include "store/AppStore.h"

#include "capture/CaptureDraft.h"
#include "store/UniqueIds.h"

void AppStore::addProject()
{
    addProject(QStringLiteral("Untitled Project"), QStringLiteral("A fresh workspace"));
}

std::optional<QUuid> AppStore::addProject(const QString &name, const QString &subtitle)
{
    if (m_libraryUnavailable || m_isRestoring)
        return std::nullopt;
    const QList<AccentColor> accents = AccentColors::allCases();
    Project project;
    project.id = Uuid::fresh();
    project.name = name;
    project.subtitle = subtitle;
    project.symbol = QStringLiteral("sparkles");
    project.accent = accents.at(qsizetype(m_projects.size() % size_t(accents.size())));
    project.lastOpened = Time::now();

    std::vector<Project> projects = m_projects;
    projects.insert(projects.begin(), project);
    setProjects(std::move(projects));
    select(project.id);
    showToast(QStringLiteral("Project created"), QStringLiteral("sparkles"));
    return project.id;
}

void AppStore::deleteSelectedProject()
{
    // A selection that names no project selects nothing: there is nothing to remove.
    const Project *selected = selectedProject();
    if (!selected)
        return;
    // A copy: the project goes away with the list it lives in.
    const QUuid id = selected->id;
    deleteProject(id);
}

bool AppStore::deleteProject(const QUuid &projectID)
{
    if (m_isRestoring)
        return false;
    // A copy: the id given may live in the project about to go.
    const QUuid id = projectID;
    // Exactly the one project asked about, even if another were to share its id.
    const Project *chosen = project(id);
    if (!chosen)
        return false;
    std::vector<Project> projects = m_projects;
    projects.erase(projects.begin() + (chosen - m_projects.data()));
    setProjects(std::move(projects));
    // Set directly: no clipboard capture for the removed project, no lastOpened for the next one.
    if (m_selectedProjectID == id)
        setSelectedProjectID(m_projects.empty() ? std::nullopt : std::optional(m_projects.front().id));
    showToast(QStringLiteral("Project removed"), QStringLiteral("trash"));
    return true;
}

void AppStore::duplicateSelectedProject()
{
    const Project *selected = selectedProject();
    if (!selected || m_isRestoring)
        return;
    Project copy = *selected;
    copy.id = Uuid::fresh();
    copy.name += QStringLiteral(" Copy");
    copy.lastOpened = Time::now();
    copy.snapshots.clear();
    copy.continuity.reset();
    copy.documentHistory.reset();

    std::vector<Project> projects = m_projects;
    projects.insert(projects.begin(), copy);
    setProjects(std::move(projects));
    select(copy.id);
    showToast(QStringLiteral("Project duplicated"), QStringLiteral("doc.on.doc"));
}

void AppStore::toggleFavorite()
{
    const Project *selected = selectedProject();
    if (!selected)
        return;
    updateProject(selected->id, [](Project &project) { project.isFavorite = !project.isFavorite; });
}

bool AppStore::saveCapture(const CaptureDraft &draft)
{
    if (m_isRestoring || m_libraryUnavailable)
        return false;
    // Captured shelves take the accents in turn.
    const QList<AccentColor> accents = AccentColors::allCases();
    const AccentColor accent = accents.at(qsizetype(m_projects.size() % size_t(accents.size())));
    std::optional<Project> shelf = draft.project(accent, Time::now());
    if (!shelf)
        return false;
    const QUuid id = shelf->id;
    const QString name = shelf->name;
    std::vector<Project> projects = m_projects;
    projects.insert(projects.begin(), std::move(*shelf));
    setProjects(std::move(projects));
    setSearchText(QString());
    select(id);
    // A failed write is reported by the save itself; the shelf stays in memory either way.
    if (flush())
        showToast(QStringLiteral("Saved %1").arg(name), QStringLiteral("checkmark.circle.fill"));
    return true;
}
