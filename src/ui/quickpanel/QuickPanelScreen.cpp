/*
 * Builds the common frame for each quick panel screen. It is a fixed-width vertical stack, and the
 * helpers append to it in the order they are called: a heading row, a project name in its accent
 * colour, and a button row wired to window-wide Escape and Return shortcuts. Subclasses call these
 * helpers from their constructors, so the order of those calls is the order on screen.
 */
#include "ui/quickpanel/QuickPanelScreen.h"

#include "store/AppStore.h"
#include "ui/overview/OverviewBlocks.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

QuickPanelScreen::QuickPanelScreen(AppStore *store, int width, QWidget *parent)
    : QWidget(parent), m_store(store), m_stack(new QVBoxLayout(this))
{
    // The margins are left 24, top 36, right 24, bottom 24, with 14 between the stacked rows. The
    // width is then fixed, so a screen never grows past the width its subclass asked for.
    m_stack->setContentsMargins(24, 36, 24, 24);
    m_stack->setSpacing(14);
    setFixedWidth(width);
}

QLabel *QuickPanelScreen::addHeading(const QString &symbol, const QString &text)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *glyph = new SymbolGlyph(symbol, 20);
    glyph->setColor(palette().color(QPalette::WindowText));
    auto *label = new QLabel(text);
    label->setFont(DesignSystem::font(TextStyle::title2, QFont::Bold));
    label->setTextFormat(Qt::PlainText);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    row->addWidget(label, 1);
    m_stack->addLayout(row);
    return label;
}

QLabel *QuickPanelScreen::addProjectName(const Project &project)
{
    auto *name = new QLabel(project.name);
    name->setFont(DesignSystem::font(TextStyle::headline));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, DesignSystem::accentColor(project.accent));
    name->setPalette(palette);
    m_stack->addWidget(name);
    return name;
}

void QuickPanelScreen::addButtonRow(const QList<QPushButton *> &leading, QPushButton *cancel,
                                    QPushButton *defaultButton)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QPushButton *button : leading)
        row->addWidget(button);
    row->addStretch(1);
    if (cancel) {
        row->addWidget(cancel);
        // The shortcut is window-wide, so Escape works whatever widget has focus. The lambda still
        // clicks Cancel only while it is visible and enabled.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WindowShortcut);
        // Passing cancel as the context object ties this connection to the button's lifetime.
        connect(escape, &QShortcut::activated, cancel, [cancel] {
            if (cancel->isVisible() && cancel->isEnabled())
                cancel->click();
        });
    }
    if (defaultButton) {
        row->addWidget(defaultButton);
        // Both the main Return key and the keypad Enter key get their own shortcut. Each clicks
        // the default button only while it is visible and enabled.
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            auto *shortcut = new QShortcut(QKeySequence(key), this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, defaultButton, [defaultButton] {
                if (defaultButton->isVisible() && defaultButton->isEnabled())
                    defaultButton->click();
            });
        }
    }
    m_stack->addLayout(row);
}

QLabel *QuickPanelScreen::secondaryLabel(const QString &text, TextStyle style)
{
    auto *label = new QLabel(text);
    label->setFont(DesignSystem::font(style));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    // The secondary colour is derived from the label's own palette and written back as its text
    // colour. The label is returned without being added to a layout.
    palette.setColor(QPalette::WindowText, DesignSystem::secondaryColor(palette));
    label->setPalette(palette);
    return label;
}
