#pragma once
// The rows of the clipboard and snapshot screens. Each row is a rounded translucent panel of
// fixed height, so the screens can build them only as they scroll into view.
#include "model/ProjectRecords.h"
#include "ui/widgets/Card.h"
#include "ui/widgets/ToneLabel.h"

#include <QLabel>

class QPushButton;
class QToolButton;
class SymbolTile;

// A one-line label that keeps its whole text for the tooltip and copies, showing as much as fits.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    QString fullText() const { return m_full; }
    void setFullText(const QString &text);
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString m_full;
};

class ClipRow : public Card {
    Q_OBJECT
public:
    explicit ClipRow(QWidget *parent = nullptr);

    QUuid clipId() const { return m_clip.id; }
    const ClipboardClip &clip() const { return m_clip; }
    void setClip(const ClipboardClip &clip, const QColor &accent);

    ElidedLabel *textLabel() const { return m_text; }
    QLabel *dateLabel() const { return m_date; }
    QToolButton *copyButton() const { return m_copy; }
    QToolButton *removeButton() const { return m_remove; }

    static int standardHeight();

signals:
    void copyRequested();
    void removeRequested();

private:
    ClipboardClip m_clip;
    QColor m_accent;
    QLabel *m_symbol;
    ElidedLabel *m_text;
    ToneLabel *m_date;
    QToolButton *m_copy;
    QToolButton *m_remove;
};

class SnapshotRow : public Card {
    Q_OBJECT
public:
    explicit SnapshotRow(QWidget *parent = nullptr);

    QUuid snapshotId() const { return m_snapshot.id; }
    void setSnapshot(const ProjectSnapshot &snapshot, const QColor &accent);

    QLabel *nameLabel() const { return m_name; }
    QLabel *noteLabel() const { return m_note; }
    QLabel *dateLabel() const { return m_date; }
    QLabel *contentsLabel() const { return m_contents; }
    QPushButton *restoreButton() const { return m_restore; }
    QToolButton *removeButton() const { return m_remove; }

    static int standardHeight();

signals:
    void restoreRequested();
    void removeRequested();

private:
    ProjectSnapshot m_snapshot;
    SymbolTile *m_tile;
    ElidedLabel *m_name;
    ElidedLabel *m_note;
    ElidedLabel *m_date;
    QLabel *m_contents;
    QPushButton *m_restore;
    QToolButton *m_remove;
};
