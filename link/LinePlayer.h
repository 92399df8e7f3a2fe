#pragma once
#include "link/LineRecording.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace qh {

class SerialLink;

// A recording played into a link that stays closed: its received bytes go through the
// link's receive path at their recorded times (times the speed), so a window on that
// link shows them as it shows a live board. Nothing is sent anywhere. The file is read
// as it plays; moving back starts it over and feeds everything up to the new position.
class LinePlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int StepMs = 10;
    static constexpr double MinSpeed = 0.125;
    static constexpr double MaxSpeed = 64;
    // As fast as it can (qhtool's --speed 0): each step plays records for most of its
    // time, whatever their recorded times, and leaves the rest to the views.
    static constexpr double Unpaced = 0;
    static constexpr int UnpacedBudgetMs = StepMs * 3 / 4;

    explicit LinePlayer(SerialLink& link, QObject* parent = nullptr);
    ~LinePlayer() override;

    // Reads the header and goes through the file once for its length and the board's
    // version (as far as it is whole: Problem() says where it is not). Starts paused.
    bool Open(const QString& path, QString* error);
    const linerec::Header& Head() const { return head; }
    QString FileName() const { return file.fileName(); }
    QString BoardVersion() const { return boardVersion; }
    QString Problem() const { return problem; }
    qint64 DurationUs() const { return durationUs; }
    // The usual time between two frames with this letter the recording program sent (the
    // middle of the first gaps); none when it sent fewer than two.
    std::optional<int> SentIntervalMs(char letter) const;
    qint64 PositionUs() const { return positionUs; }
    bool AtEnd() const { return ended; }

    bool Paused() const { return paused; }
    void SetPaused(bool on);
    double Speed() const { return speed; }
    void SetSpeed(double x);
    // Feeds everything up to us at once (from the start again when us lies behind).
    void Seek(qint64 us);

    // For a caller with a clock of its own (qhtool monitor): plays the records from the
    // position on, one at a time, marks included. before(r) runs ahead of each (it paces
    // the record and handles a mark); false stops there, r not yet fed, and a later call
    // goes on with it. Returns Record when stopped so, else how the file ended: End,
    // Truncated or Damaged, with StopMessage() saying where.
    using RecordHook = std::function<bool(const linerec::Record& r)>;
    LineRecordReader::Status PlayEach(const RecordHook& before);
    QString StopMessage() const { return reader.Message(); }

signals:
    void PositionChanged(qint64 us);
    void PauseChanged(bool paused);
    void Restarted(); // the views start over: what they show is fed again from the start
    void Ended();     // the last whole record was played

private:
    bool Rewind();
    // unpaced: records until UnpacedBudgetMs have passed, us aside.
    void PlayUntil(qint64 us, bool unpaced = false);
    // The next record into next (haveNext); false at the end of what can be read.
    bool Peek();
    void Feed(const linerec::Record& r);
    void Finish();
    void Step();

    SerialLink& link;
    QFile file;
    LineRecordReader reader;
    linerec::Header head;
    QString boardVersion, problem;
    qint64 durationUs = 0;
    // Per frame letter: when the last one went out, and the first gaps after it.
    static constexpr size_t KeptGaps = 64;
    std::array<qint64, 128> lastSentUs{};
    std::array<std::vector<qint64>, 128> sentGapsUs;
    void NoteSent(const linerec::Record& r);
    qint64 positionUs = 0;
    linerec::Record next;
    bool haveNext = false;
    LineRecordReader::Status endStatus = LineRecordReader::Status::End;
    bool ended = false;
    bool paused = true;
    double speed = 1;
    QTimer* timer;
    QElapsedTimer sinceResume;
    qint64 resumeUs = 0; // the position when the clock last started
};

} // namespace qh
