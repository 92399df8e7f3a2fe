#pragma once
#include <QByteArray>
#include <QIODevice>

namespace qh::test {

// Hands out one byte per read, as a slow pipe would: a stream reader must not depend on
// how its reads fall.
class TrickleDevice : public QIODevice {
public:
    explicit TrickleDevice(QByteArray b) : bytes(std::move(b)) { open(QIODevice::ReadOnly); }

protected:
    qint64 readData(char* data, qint64 max) override {
        if (at >= bytes.size() || max <= 0) return 0;
        *data = bytes[at++];
        return 1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes;
    qsizetype at = 0;
};

} // namespace qh::test
