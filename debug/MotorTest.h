#pragma once
#include <QObject>
#include <functional>

class QWidget;

// The motor test's safeguards, apart from the sliders that set its values.

// The propeller question, asked once per connection: a Yes that comes after the
// connection changed (the board lost, another port) counts for nothing. A stop owes the
// board the zeros until the next poll can send them.
class MotorTestConsent {
public:
    bool Confirmed() const { return confirmed; }
    // Asks (unless the question is open already); true when the answer was Yes on the
    // connection it was asked on and still open is true.
    bool Ask(const std::function<bool()>& question, const std::function<bool()>& stillOpen);
    // The motors were stopped; forget: the connection changed, the question comes again.
    void Stopped(bool forget);
    // The zeros owed to the board, once: true when the caller is to send them now.
    bool TakePendingStop(bool canSend);

private:
    bool confirmed = false;
    bool asking = false;
    bool stopPending = false;
    quint64 connection = 0; // counts connection changes, to drop a Yes that came too late
};

// While the motor test runs, Space and Escape stop the motors wherever the focus is in
// the window: the one thing the debug window watches in the whole program, so it is
// watched on its own. Otherwise Space presses the focused control as everywhere, and
// Escape does nothing: it never leaves the window.
class MotorStopKeys : public QObject {
public:
    MotorStopKeys(QWidget* window, std::function<bool()> running, std::function<void()> stop);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* window;
    std::function<bool()> running;
    std::function<void()> stop;
};
