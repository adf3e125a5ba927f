#pragma once
// A translucent rounded card around one content widget, inset by `padding`.
#include <QWidget>

class QVBoxLayout;

class Card : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 20;

    explicit Card(int padding, QWidget *content = nullptr, QWidget *parent = nullptr);

    int padding() const { return m_padding; }
    void setPadding(int padding);
    QWidget *content() const { return m_content; }
    // Replaces (and deletes) the previous content.
    void setContent(QWidget *content);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    int m_padding;
};
