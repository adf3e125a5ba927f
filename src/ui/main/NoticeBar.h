#pragma once
// Shown across the top while the library needs attention; its buttons depend on whether the
// library is unavailable or only failing to save.
#include <QPointer>
#include <QWidget>

class AppStore;
class QLabel;
class QPushButton;

class NoticeBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 12;

    explicit NoticeBar(AppStore *store, QWidget *parent = nullptr);

    QLabel *messageLabel() const { return m_message; }
    QPushButton *retryOpeningButton() const { return m_retryOpening; }
    QPushButton *retrySaveButton() const { return m_retrySave; }
    QPushButton *saveCopyButton() const { return m_saveCopy; }
    QPushButton *showFolderButton() const { return m_showFolder; }

    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<AppStore> m_store;
    QLabel *m_message;
    QPushButton *m_retryOpening;
    QPushButton *m_retrySave;
    QPushButton *m_saveCopy;
    QPushButton *m_showFolder;
};
