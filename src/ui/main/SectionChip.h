#pragma once
// One section of the detail view; checked when it is the section shown.
#include "model/ProjectRecords.h"

#include <QAbstractButton>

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
