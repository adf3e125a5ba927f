#pragma once
// The row of section chips; draws the selected chip's capsule and slides it to the next selection.
#include "model/ProjectRecords.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

class QPropertyAnimation;
class SectionChip;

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
