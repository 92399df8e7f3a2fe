#pragma once
#include <QAbstractButton>

// portLed: a round light, green while the port is open. A button: a click, Space or
// Return toggles the port, and the accessibility bus offers it as a checkable button
// whose state is the port's (the light shows the link, not the last press).
class LedIndicator : public QAbstractButton {
    Q_OBJECT
public:
    explicit LedIndicator(QWidget* parent = nullptr);
    void SetLit(bool on);
    bool Lit() const { return isChecked(); }
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void nextCheckState() override {}
};
