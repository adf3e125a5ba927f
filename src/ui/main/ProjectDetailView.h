#pragma once
// The selected project on the right of the main window: a header with its identity, the
// snapshot button, the project menu and the resume / pause button, and the row of section chips.
#include "model/ProjectRecords.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

class AppStore;
class QAction;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QPushButton;
class SymbolTile;

// The header's main button: resume, pause, or a spinner while a switch runs.
class MainActionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Mode { resume, pause, switching };
    static constexpr int minimumWidth = 112;

    explicit MainActionButton(QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    void setAccent(const QColor &accent);
    QString symbol() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateSpinner();

    Mode m_mode = Mode::resume;
    QColor m_accent;
    QTimer m_spin;
    int m_spinAngle = 0;
};

// One section of the detail view; checked when it is the section shown.
class SectionChip : public QAbstractButton {
    Q_OBJECT
public:
    SectionChip(ProjectSection section, QWidget *parent = nullptr);

    ProjectSection section() const { return m_section; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ProjectSection m_section;
};

// The chips' row; draws the selected chip's capsule and slides it to the next selection.
class SectionChipBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QRectF indicator READ indicator WRITE setIndicator)
public:
    explicit SectionChipBar(QWidget *parent = nullptr);

    const std::vector<SectionChip *> &chips() const { return m_chips; }
    QRectF indicator() const { return m_indicator; }
    void setIndicator(const QRectF &rect);
    void setAccent(const QColor &accent);
    // Moves the capsule to the chip of section; animated only when the bar is on screen.
    void select(ProjectSection section);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::vector<SectionChip *> m_chips;
    QRectF m_indicator;
    QColor m_accent;
    QPropertyAnimation *m_slide;
    std::optional<ProjectSection> m_selected;
};

class ProjectDetailView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)
public:
    static constexpr int tileSize = 46;
    static constexpr int progressHeight = 2;

    explicit ProjectDetailView(AppStore *store, QWidget *parent = nullptr);

    SymbolTile *tile() const { return m_tile; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *starLabel() const { return m_star; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QPushButton *snapshotButton() const { return m_snapshot; }
    QPushButton *menuButton() const { return m_menuButton; }
    QMenu *projectMenu() const { return m_menu; }
    QAction *editAction() const { return m_edit; }
    QAction *favoriteAction() const { return m_favorite; }
    QAction *duplicateAction() const { return m_duplicate; }
    QAction *deleteAction() const { return m_delete; }
    MainActionButton *mainButton() const { return m_main; }
    // The bar along the header's bottom edge; shown only while a switch runs.
    QWidget *progressBar() const { return m_progressBar; }
    SectionChipBar *chipBar() const { return m_chips; }

    // The fraction of the header the progress bar covers; follows restoreProgress with a spring.
    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);

signals:
    void editProjectRequested();
    // "Delete Project…" was chosen for the selected project.
    void deleteRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshProgress();
    void pressMain();
    void placeProgressBar();

    QPointer<AppStore> m_store;
    QWidget *m_header;
    SymbolTile *m_tile;
    QLabel *m_name;
    QLabel *m_star;
    QLabel *m_subtitle;
    QPushButton *m_snapshot;
    QPushButton *m_menuButton;
    QMenu *m_menu;
    QAction *m_edit;
    QAction *m_favorite;
    QAction *m_duplicate;
    QAction *m_delete;
    MainActionButton *m_main;
    QWidget *m_progressBar;
    QPropertyAnimation *m_progressAnimation;
    qreal m_progress = 0;
    SectionChipBar *m_chips;
};
