/*
 * Replays a recorded serial line by injecting its received bytes into a SerialLink. The timer's
 * Step, Seek and a caller's PlayEach draw on one stream: Peek holds a single record ahead and Feed
 * consumes it. During timed play the target is the position at the last restart plus elapsed time
 * times speed. A successful Open has to come first, since Rewind and the reader depend on its
 * file.
 */
#include "link/LinePlayer.h"

#include "base/SafeFile.h"
#include "link/SerialLink.h"

#include <QTimer>
#include <algorithm>
#include <limits>

namespace qh {

LinePlayer::LinePlayer(SerialLink& l, QObject* parent) : QObject(parent), link(l), timer(new QTimer(this)) {
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(StepMs);
    connect(timer, &QTimer::timeout, this, &LinePlayer::Step);
}

LinePlayer::~LinePlayer() = default;

bool LinePlayer::Open(const QString& path, QString* error) {
    timer->stop();
    paused = true;
    file.close();
    QString reason;
    if (!ReadableSource(path, std::numeric_limits<qint64>::max(), &reason)) {
        if (error) *error = reason;
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly) || !reader.Open(&file, path)) {
        // A file that is open here means the reader refused its content; otherwise the file's own
        // error is reported.
        if (error)
            *error = file.isOpen() ? reader.Message()
                                   : QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        file.close();
        return false;
    }
    head = reader.Head();
    // One pass for the length and the version: a record at a time, whatever the length.
    boardVersion.clear();
    problem.clear();
    durationUs = 0;
    // -1 means not sent yet, because 0 is a valid record time.
    lastSentUs.fill(-1);
    for (auto& gaps : sentGapsUs)
        gaps.clear();
    linerec::Record r;
    LineRecordReader::Status s;
    while ((s = reader.Next(r)) == LineRecordReader::Status::Record) {
        durationUs = r.timeUs;
        if (r.kind == linerec::Kind::Sent) NoteSent(r);
        if (boardVersion.isEmpty() && r.kind == linerec::Kind::Mark && r.mark == linerec::Mark::BoardVersion)
            boardVersion = QString::fromUtf8(r.bytes);
    }
    // A cut-off or damaged recording still opens and plays up to its last whole record, whose time
    // is the duration.
    if (s != LineRecordReader::Status::End) problem = reader.Message();
    return Rewind();
}

// A frame starts with '#', the address and its letter; a write may hold several.
void LinePlayer::NoteSent(const linerec::Record& r) {
    for (qsizetype i = 0; i + 2 < r.bytes.size(); ++i) {
        if (r.bytes[i] != '#') continue;
        const auto letter = uchar(r.bytes[i + 2]);
        if (letter >= lastSentUs.size()) continue;
        std::vector<qint64>& gaps = sentGapsUs[letter];
        // Two frames with the same letter in one record give a gap of 0.
        if (lastSentUs[letter] >= 0 && gaps.size() < KeptGaps) gaps.push_back(r.timeUs - lastSentUs[letter]);
        lastSentUs[letter] = r.timeUs;
    }
}

std::optional<int> LinePlayer::SentIntervalMs(char letter) const {
    if (uchar(letter) >= sentGapsUs.size() || sentGapsUs[uchar(letter)].empty()) return std::nullopt;
    std::vector<qint64> gaps = sentGapsUs[uchar(letter)];
    // Works on a copy because nth_element reorders it. An even count takes the upper middle, and
    // 10500 us rounds to 11 ms.
    std::nth_element(gaps.begin(), gaps.begin() + qsizetype(gaps.size() / 2), gaps.end());
    return int((gaps[gaps.size() / 2] + 500) / 1000);
}

bool LinePlayer::Rewind() {
    file.seek(0);
    if (!reader.Open(&file, file.fileName())) return false;
    positionUs = 0;
    haveNext = false;
    ended = false;
    endStatus = LineRecordReader::Status::End;
    // Drops a half-collected frame, which would otherwise run into the first bytes replayed.
    link.Collector().Reset();
    return true;
}

void LinePlayer::SetPaused(bool on) {
    if (on == paused) return;
    paused = on;
    if (paused) {
        timer->stop();
        emit PauseChanged(true);
        return;
    }
    if (ended) Seek(0);
    resumeUs = positionUs;
    sinceResume.start();
    timer->start();
    emit PauseChanged(false);
}

void LinePlayer::SetSpeed(double x) {
    if (x != Unpaced) x = qBound(MinSpeed, x, MaxSpeed);
    if (x == speed) return;
    // Restarts the clock so the new speed applies only from here: at 10 s, switching from 1 to 2
    // gives 12 s one second later, not 22 s.
    resumeUs = positionUs;
    sinceResume.start();
    speed = x;
}

void LinePlayer::Seek(qint64 us) {
    us = qBound<qint64>(0, us, durationUs);
    if (us < positionUs) {
        Rewind();
        emit Restarted();
    }
    PlayUntil(us);
    resumeUs = positionUs;
    sinceResume.start();
}

void LinePlayer::Step() {
    if (speed == Unpaced)
        PlayUntil(durationUs, true);
    else
        PlayUntil(resumeUs + qint64(double(sinceResume.nsecsElapsed()) / 1000.0 * speed));
}

void LinePlayer::PlayUntil(qint64 us, bool unpaced) {
    QElapsedTimer budget;
    budget.start();
    qint64 played = positionUs;
    // A record later than us stays in next for the following call.
    while (Peek() && next.timeUs <= us) {
        if (unpaced && budget.elapsed() >= UnpacedBudgetMs) {
            us = played; // as far as it came
            break;
        }
        played = next.timeUs;
        Feed(next);
    }
    positionUs = ended ? durationUs : qMin(us, durationUs);
    emit PositionChanged(positionUs);
    if (ended) Finish();
}

bool LinePlayer::Peek() {
    if (haveNext) return true;
    if (ended) return false;
    endStatus = reader.Next(next);
    if (endStatus != LineRecordReader::Status::Record) {
        ended = true;
        return false;
    }
    haveNext = true;
    return true;
}

// Sent bytes and marks are consumed without reaching the link.
void LinePlayer::Feed(const linerec::Record& r) {
    haveNext = false;
    if (r.kind == linerec::Kind::Received) link.Inject(r.bytes);
}

LineRecordReader::Status LinePlayer::PlayEach(const RecordHook& before) {
    while (Peek()) {
        // haveNext stays set, so the next call offers this same record again.
        if (!before(next)) return LineRecordReader::Status::Record;
        positionUs = next.timeUs;
        Feed(next);
    }
    positionUs = durationUs;
    Finish();
    return endStatus;
}

// Ended is emitted even when a paused player is moved to the end; PauseChanged only if it was
// playing.
void LinePlayer::Finish() {
    timer->stop();
    const bool wasPlaying = !paused;
    paused = true;
    if (wasPlaying) emit PauseChanged(true);
    emit Ended();
}

} // namespace qh
