#pragma once
// The overview's first card: what a resume would do, the project's latest session message, the place
// for folder repair, the restore details, the focus note and the way back to where a break left off.
#include "model/RestoreAction.h"
#include "session/RestorePlan.h"
#include "ui/widgets/Card.h"

#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class RestoreDetails;
class SymbolGlyph;
class SymbolTile;

class ResumeCard final : public Card {
    Q_OBJECT
public:
    static constexpr int tileSize = 36;
    // The widest an item's title may be in the "Open {title}" button.
    static constexpr int openTitleWidth = 240;

    explicit ResumeCard(QWidget *parent = nullptr);

    void setAccent(const QColor &accent);
    // The summary line and the details group (absent when the plan lists nothing).
    void setPlan(const RestorePlan &plan);
    // The project's latest session message; none hides the line.
    void setFeedback(const std::optional<QString> &feedback);
    // Changes the field only when its text differs, so typing is never interrupted.
    void setFocusNote(const QString &note);
    // A marker that is not pending shows the return row; target is the work item it names, if any.
    void setReturnMarker(const std::optional<ReturnMarker> &marker, const std::optional<RestoreAction> &target);
    void setRestoring(bool restoring);

    SymbolTile *tile() const { return m_tile; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *summaryLabel() const { return m_summary; }
    // The heading row's trailing controls; holds the break / return button once the quick panel exists.
    QHBoxLayout *headingActions() const { return m_headingActions; }
    QLabel *feedbackLabel() const { return m_feedback; }
    QWidget *repairSlot() const { return m_repairSlot; }
    RestoreDetails *restoreDetails() const { return m_details; }
    QLineEdit *focusField() const { return m_focusField; }
    QWidget *returnRow() const { return m_returnRow; }
    QLabel *returnLabel() const { return m_returnLabel; }
    // "Open {title}", shown when the marker names one of the project's work items.
    QPushButton *openButton() const { return m_open; }
    std::optional<RestoreAction> returnTarget() const { return m_target; }

signals:
    // The user changed the focus note; the text as typed.
    void focusNoteEdited(const QString &text);
    void openReturnTargetRequested();

private:
    QWidget *buildHeading();
    QWidget *buildFocusRow();
    QWidget *buildReturnRow();

    SymbolTile *m_tile;
    QLabel *m_title;
    QLabel *m_summary;
    QHBoxLayout *m_headingActions;
    QLabel *m_feedback;
    QWidget *m_repairSlot;
    RestoreDetails *m_details;
    SymbolGlyph *m_focusSymbol;
    QLineEdit *m_focusField;
    QWidget *m_returnRow;
    SymbolGlyph *m_returnSymbol;
    QLabel *m_returnLabel;
    QPushButton *m_open;
    std::optional<RestoreAction> m_target;
};
