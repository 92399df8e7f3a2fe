/*
 * Keeps the state that guards the motor test: consent tied to one connection, a stop still owed to
 * the board, and the keys that stop the motors. Stopped records the debt and, when told to forget,
 * voids the consent; TakePendingStop hands the debt out once. MotorStopKeys acts only after its
 * creator installs it as an event filter.
 */
#include "debug/MotorTest.h"

#include <QKeyEvent>
#include <QWidget>

bool MotorTestConsent::Ask(const std::function<bool()>& question, const std::function<bool()>& stillOpen) {
    if (asking) return false;
    asking = true;
    // The question may let events run, so Stopped(true) can raise the counter meanwhile: asked on
    // 3, answered on 4, the Yes is dropped.
    const quint64 askedOn = connection;
    const bool yes = question();
    asking = false;
    if (!yes || askedOn != connection || !stillOpen()) return false;
    confirmed = true;
    return true;
}

void MotorTestConsent::Stopped(bool forget) {
    stopPending = true;
    if (!forget) return;
    confirmed = false;
    ++connection;
}

bool MotorTestConsent::TakePendingStop(bool canSend) {
    // While nothing can be sent the debt stays, and a later call collects it.
    if (!stopPending || !canSend) return false;
    stopPending = false;
    return true;
}

MotorStopKeys::MotorStopKeys(QWidget* window, std::function<bool()> running, std::function<void()> stop)
    : QObject(window), window(window), running(std::move(running)), stop(std::move(stop)) {}

bool MotorStopKeys::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    const auto* widget = qobject_cast<QWidget*>(watched);
    // Keys meant for other windows, such as an open dialog, pass untouched.
    if ((key != Qt::Key_Space && key != Qt::Key_Escape) || !widget || widget->window() != window)
        return false;
    if (e->type() == QEvent::KeyRelease) return key == Qt::Key_Escape;
    if (running()) {
        stop();
        return true;
    }
    return key == Qt::Key_Escape;
}
