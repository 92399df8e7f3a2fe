/*
 * Binds a pause button, a speed list, a position slider and a time label to a LinePlayer. User
 * input goes to the player, and the player's signals bring position and pause state back to the
 * widgets, so the bar keeps no playback state but the dragging flag. That flag stops playback from
 * moving the slider while the user holds it. The player is held by reference and must outlive the
 * use of the bar.
 */
#include "debug/ReplayBar.h"

#include "link/LinePlayer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>

namespace {
constexpr double Speeds[] = {0.25, 0.5, 1, 2, 4, 8, 16};
// Index of speed 1 in Speeds; it must move along when an entry is put in before it.
constexpr int NormalSpeedIndex = 2;
// The slider counts tenths of a second: fine enough to find a moment, and far within its int range.
constexpr qint64 SliderStepUs = 100000;
} // namespace

ReplayBar::ReplayBar(qh::LinePlayer& p, QWidget* parent) : QWidget(parent), player(p) {
    setObjectName(QStringLiteral("replayBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    pauseButton = new QPushButton(this);
    pauseButton->setObjectName(QStringLiteral("replayPauseButton"));
    speedBox = new QComboBox(this);
    speedBox->setObjectName(QStringLiteral("replaySpeedBox"));
    speedBox->setAccessibleName(tr("Geschwindigkeit der Wiedergabe"));
    // Each entry carries its factor as item data, which the change handler reads back; the shown
    // text depends on the locale and is not parsed.
    for (double s : Speeds)
        speedBox->addItem(QStringLiteral("%1×").arg(QLocale().toString(s)), s);
    speedBox->addItem(tr("so schnell wie möglich"), qh::LinePlayer::Unpaced);
    // Chosen before the signal is connected, so building the bar sends no SetSpeed to the player.
    speedBox->setCurrentIndex(NormalSpeedIndex);
    positionSlider = new QSlider(Qt::Horizontal, this);
    positionSlider->setObjectName(QStringLiteral("replayPositionSlider"));
    positionSlider->setAccessibleName(tr("Stelle in der Aufzeichnung"));
    // The extra step covers the remainder the division drops: 12.34 s gives 123 + 1 = 124, so the
    // slider can reach past 12.3 s to the end.
    positionSlider->setRange(0, int(player.DurationUs() / SliderStepUs) + 1);
    timeLabel = new QLabel(this);
    timeLabel->setObjectName(QStringLiteral("replayTimeLabel"));
    auto* caption = new QLabel(tr("Wiedergabe:"), this);
    row->addWidget(caption);
    row->addWidget(pauseButton);
    row->addWidget(speedBox);
    row->addWidget(positionSlider, 1);
    row->addWidget(timeLabel);

    connect(pauseButton, &QPushButton::clicked, this, [this] {
        player.SetPaused(!player.Paused());
        ShowPaused();
    });
    connect(speedBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { player.SetSpeed(speedBox->itemData(i).toDouble()); });
    connect(positionSlider, &QSlider::sliderPressed, this, [this] { dragging = true; });
    // The flag falls first, so position signals raised by the seek can move the slider again.
    connect(positionSlider, &QSlider::sliderReleased, this, [this] {
        dragging = false;
        player.Seek(qint64(positionSlider->value()) * SliderStepUs);
    });
    // Clicks and keys move the slider without a drag.
    connect(positionSlider, &QSlider::actionTriggered, this, [this](int action) {
        // Qt emits actionTriggered before value() takes the new position, so the seek is queued
        // until it has. Drag moves are left out, as they seek once on release.
        if (action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(
                this, [this] { player.Seek(qint64(positionSlider->value()) * SliderStepUs); },
                Qt::QueuedConnection);
    });
    connect(&player, &qh::LinePlayer::PositionChanged, this, &ReplayBar::ShowPosition);
    connect(&player, &qh::LinePlayer::Ended, this, &ReplayBar::ShowPaused);
    // Played or paused from elsewhere too (the start of the replay): the button follows.
    connect(&player, &qh::LinePlayer::PauseChanged, this, &ReplayBar::ShowPaused);
    ShowPosition(player.PositionUs());
    ShowPaused();
}

// Seconds with one decimal in the user's locale: 12340000 gives "12,3" in German.
QString ReplayBar::TimeText(qint64 us) {
    return QLocale().toString(double(us) / 1e6, 'f', 1);
}

// During a drag the label still follows the playback; only the slider is left alone.
void ReplayBar::ShowPosition(qint64 us) {
    if (!dragging) {
        const QSignalBlocker quiet(positionSlider);
        positionSlider->setValue(int(us / SliderStepUs));
    }
    timeLabel->setText(tr("%1 von %2 s").arg(TimeText(us), TimeText(player.DurationUs())));
}

// The button names the action a click will take, not the present state; the accessible name
// changes with it so that a screen reader hears the same.
void ReplayBar::ShowPaused() {
    pauseButton->setText(player.Paused() ? tr("Weiter") : tr("Pause"));
    pauseButton->setAccessibleName(player.Paused() ? tr("Wiedergabe fortsetzen") : tr("Wiedergabe anhalten"));
}
