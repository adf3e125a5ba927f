#pragma once
// Holds a fake's answers until the test lets them go, so a test can see what runs while an
// earlier request is still unanswered. A coroutine waits with waitWhileHeld(key).
#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <set>

class AnswerGate : public QObject {
    Q_OBJECT

public:
    void hold(const QString &key) { m_held.insert(key); }
    void release(const QString &key)
    {
        m_held.erase(key);
        emit released();
    }
    bool holds(const QString &key) const { return m_held.contains(key); }

    QCoro::Task<> waitWhileHeld(QString key)
    {
        while (holds(key))
            co_await qCoro(this, &AnswerGate::released);
    }

signals:
    void released();

private:
    std::set<QString> m_held;
};
