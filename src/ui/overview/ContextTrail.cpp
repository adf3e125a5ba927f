/*
 * Builds the overview's context trail. contextEntries turns a project's folders, links and
 * documents, in that order, into entries holding a symbol, colour, title, subtitle and restore
 * action. ContextTrail creates five ContextRowButtons once, and showProject fills the first ones
 * from those entries. Clicking a row calls the opener given through setOpener with that row's
 * action. When there is nothing to list, a centred message replaces the list and its View all
 * button.
 */
#include "ui/overview/ContextTrail.h"

#include "ui/widgets/Eliding.h"
#include "ui/widgets/SectionTitle.h"
#include "ui/widgets/TextButton.h"
#include "ui/widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using DesignSystem::SystemColor;
using DesignSystem::TextStyle;

// Folders are blue with their path below, links are cyan with their URL, and documents always use
// "doc.fill" in orange. For example, two folders and four links give folder, folder, link, link,
// link in the trail. The fourth link is not shown, and neither is any document.
std::vector<ContextEntry> contextEntries(const Project &project)
{
    std::vector<ContextEntry> entries;
    entries.reserve(project.folders.size() + project.links.size() + project.documents.size());
    for (const FolderItem &folder : project.folders)
        entries.push_back({folder.symbol, SystemColor::blue, folder.name, folder.path, RestoreAction::folder(folder)});
    for (const LinkItem &link : project.links)
        entries.push_back({link.symbol, SystemColor::cyan, link.title, link.url, RestoreAction::link(link)});
    for (const DocumentItem &document : project.documents)
        entries.push_back({QStringLiteral("doc.fill"), SystemColor::orange, document.name, document.path,
                           RestoreAction::document(document)});
    return entries;
}

ContextRowButton::ContextRowButton(QWidget *parent)
    : PlainRowButton(parent), m_symbol(new SymbolGlyph(QString(), 18)), m_title(new Eliding<QLabel>),
      m_subtitle(new Eliding<ToneLabel>)
{
    m_title->setFont(DesignSystem::font(TextStyle::body, QFont::Medium));
    m_subtitle->setFont(DesignSystem::font(TextStyle::footnote));
    // Eliding labels never ask for width, so a long path cannot widen the column.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_title->setTextFormat(Qt::PlainText);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);

    auto *arrow = new SymbolGlyph(QStringLiteral("arrow.up.forward"), 13);
    arrow->setColor(DesignSystem::tertiaryColor(palette()));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(arrow, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ContextRowButton::setEntry(const ContextEntry &entry)
{
    // The action is stored so that a later click hands the opener this entry's action.
    m_action = entry.action;
    m_symbol->setSymbol(entry.symbol);
    m_symbol->setSystemColor(entry.color);
    // Text is set only when it differs, so refilling identical entries leaves the labels
    // untouched.
    if (m_title->text() != entry.title)
        m_title->setText(entry.title);
    if (m_subtitle->text() != entry.subtitle)
        m_subtitle->setText(entry.subtitle);
    // The tooltip is the title alone or, with a subtitle, the title and subtitle on two lines.
    // This covers text the eliding labels may cut off.
    setToolTip(entry.subtitle.isEmpty() ? entry.title : entry.title + QLatin1Char('\n') + entry.subtitle);
    setAccessibleName(entry.title);
    // The subtitle label hides when it is empty, so the title stands alone in the row.
    m_subtitle->setVisible(!entry.subtitle.isEmpty());
}

ContextTrail::ContextTrail(QWidget *parent)
    : Card(18, nullptr, parent), m_heading(new SectionTitle(QStringLiteral("Context Trail"),
                                                            QStringLiteral("Saved folders, tabs, and documents"))),
      m_list(new QWidget), m_viewAll(new TextButton(QStringLiteral("View all context"), TextButton::Kind::plain)),
      m_empty(new ToneLabel(QStringLiteral("Add your first item to start building this project’s context.")))
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_heading);

    auto *rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // The five rows are created once and hidden. Each click reads the row's current action, and
    // does nothing without an opener.
    for (int i = 0; i < shownRows; ++i) {
        auto *row = new ContextRowButton;
        row->hide();
        rows->addWidget(row);
        m_rows.append(row);
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            if (m_open)
                m_open(row->action());
        });
    }
    // The View all button lives inside m_list, so it hides together with the rows when the project
    // has nothing saved.
    rows->addSpacing(4);
    rows->addWidget(m_viewAll, 0, Qt::AlignLeft);
    column->addWidget(m_list);

    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setFont(DesignSystem::font(TextStyle::body));
    m_empty->setMinimumHeight(emptyMinimumHeight);
    column->addWidget(m_empty);
    setContent(content);

    connect(m_viewAll, &QPushButton::clicked, this, &ContextTrail::viewAllRequested);
}

void ContextTrail::showProject(const Project &project)
{
    // The full entry list is built, but only the first shownRows entries are used. For example,
    // eight entries fill all five rows, and zero entries show the empty message.
    const std::vector<ContextEntry> entries = contextEntries(project);
    m_used = int(std::min<size_t>(entries.size(), shownRows));
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i < m_used)
            m_rows[i]->setEntry(entries[size_t(i)]);
        m_rows[i]->setVisible(i < m_used);
    }
    m_list->setVisible(m_used > 0);
    m_empty->setVisible(m_used == 0);
}

QList<ContextRowButton *> ContextTrail::rows() const
{
    // Only the rows in use, which are the visible ones, are returned in order.
    return m_rows.mid(0, m_used);
}
