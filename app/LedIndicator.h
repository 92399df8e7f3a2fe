#pragma once
#include <QWidget>

// portLed: a round light, green while the port is open; a click toggles the port.
class LedIndicator : public QWidget {
    Q_OBJECT
public:
    explicit LedIndicator(QWidget* parent = nullptr);
    void SetLit(bool on);
    bool Lit() const { return lit; }
    QSize sizeHint() const override { return {20, 20}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool lit = false;
};
