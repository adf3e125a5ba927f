#pragma once
// The card of one saved folder, tab, command or document: tile, state badge, title and subtitle
// painted here, and the action buttons. The card itself takes focus: Return opens, Delete
// removes, the menu key or Shift+F10 opens its menu. The menus are made when they open.
#include "ui/widgets/Card.h"

#include <QColor>
#include <QUuid>

#include <optional>

class QMenu;
class QPushButton;

class ResourceCard : public Card {
    Q_OBJECT
public:
    static constexpr int inset = 15;
    static constexpr int partSpacing = 13;
    static constexpr int tileSize = 40;

    struct Content {
        QString symbol;
        QColor color;
        QString title;
        QString subtitle;
        QString badge;
        QString badgeSymbol;  // a glyph before the badge's word, if any
        QString badgeToolTip; // what the badge stands for, when the word alone does not say it
        enum class Tone { plain, active, warning } badgeTone = Tone::plain;
        QString openTitle;                // "Open", or "Run" for commands
        QString openToolTip;              // what else the button does, if anything
        std::optional<bool> openOnResume; // present: the menu carries the switch
        bool pin = false;                 // "Pin This Spot…"
        bool revealable = false;          // "Show in File Manager"
        bool command = false;             // the managed-job items
        bool managedJob = false;
        bool jobRuns = false; // running or suspended: Stop and Restart instead of Run
        QString logPath;
        bool editable = true; // Edit and Remove; off while a resume reads the lists

        friend bool operator==(const Content &, const Content &) = default;
    };

    explicit ResourceCard(QWidget *parent = nullptr);

    QUuid itemId() const { return m_itemId; }
    void setItemId(const QUuid &id) { m_itemId = id; }
    const Content &content() const { return m_content; }
    void setContent(Content content);

    QPushButton *openButton() const { return m_open; }
    QPushButton *pinButton() const { return m_pin; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *moreButton() const { return m_more; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *restartButton() const { return m_restart; }

    // Fresh menus owned by parent: the "More actions" menu and the command card's context menu.
    QMenu *makeMenu(QWidget *parent);
    QMenu *makeCommandMenu(QWidget *parent);

    // The height every card has with the current fonts.
    static int standardHeight();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

signals:
    void openRequested();
    void pinRequested();
    void copyRequested();
    void editRequested();
    void revealRequested();
    void removeRequested();
    void openOnResumeChanged(bool opens);
    void revealLogRequested();
    void managedJobToggled();
    void stopRequested();
    void restartRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    void addCommandItems(QMenu *menu);
    void popup(QMenu *menu, const QPoint &globalPosition);
    void placeButtons();
    int textTop() const { return inset + tileSize + partSpacing; }
    int textBlockHeight() const;
    QRect titleRect() const;
    QRect subtitleRect() const;
    QRectF badgeRect() const;
    QString badgeText() const;

    QUuid m_itemId;
    Content m_content;
    QPushButton *m_open;
    QPushButton *m_pin;
    QPushButton *m_copy;
    QPushButton *m_more;
    QPushButton *m_stop;
    QPushButton *m_restart;
};
