#pragma once
// One group of a settings form: an optional caption above a rounded card whose rows are separated by
// hairlines.
#include <QWidget>

class QVBoxLayout;

class FormGroup final : public QWidget {
public:
    explicit FormGroup(const QString &caption = {}, QWidget *parent = nullptr);

    // A label on the left and a control or value on the right.
    void addRow(const QString &title, QWidget *trailing);
    void addWidget(QWidget *widget);

private:
    QWidget *m_card;
    QVBoxLayout *m_rows;
};
