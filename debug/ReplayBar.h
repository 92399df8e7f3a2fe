#pragma once
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
namespace qh {
class LinePlayer;
}

// The controls of a replay in the debug window: pause, speed and the position in
// the recording, with the time played and the recording's length.
class ReplayBar : public QWidget {
    Q_OBJECT
public:
    explicit ReplayBar(qh::LinePlayer& player, QWidget* parent = nullptr);

    static QString TimeText(qint64 us);

private:
    void ShowPosition(qint64 us);
    void ShowPaused();

    qh::LinePlayer& player;
    QPushButton* pauseButton;
    QComboBox* speedBox;
    QSlider* positionSlider;
    QLabel* timeLabel;
    bool dragging = false;
};
