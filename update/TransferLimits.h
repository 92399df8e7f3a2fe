#pragma once
#include <QtGlobal>

// What a download may take: sizes, times and rates, for the downloader and for whoever
// reads what it stored.
namespace qh::update {

// A document is counted in blocks of this size for the caption's progress marks.
inline constexpr qint64 DataBlockSize = 4096;
// A transfer that stays silent this long fails.
inline constexpr int TransferIdleTimeoutMs = 30000;
// Limits of what a server may send: the version list is a few kilobytes of text,
// a document a firmware file, a tool archive or a manual.
inline constexpr qint64 MaxVersionListBytes = 4LL << 20;
inline constexpr qint64 MaxDocumentBytes = 64LL << 20;
// A whole request may take TransferBaseTimeMs plus the time its size needs at the
// lowest rate we accept (the declared size, else the limit), so a server that
// trickles a byte now and then cannot hold a download open for ever.
inline constexpr int TransferBaseTimeMs = 60000;
inline constexpr qint64 MinTransferBytesPerSecond = 16 * 1024;
// A server that keeps a transfer alive with a byte now and then (never silent for
// the idle limit): after the first minute the average must stay above this.
inline constexpr int AverageRateGraceMs = 60000;
inline constexpr qint64 MinAverageBytesPerSecond = 1024;
inline constexpr int RateCheckIntervalMs = 1000;
// Redirects followed for one request; a longer chain is taken for a loop.
inline constexpr int MaxRedirects = 10;

struct TransferLimits {
    qint64 maxBytes = MaxDocumentBytes;
    int idleMs = TransferIdleTimeoutMs;
    int baseMs = TransferBaseTimeMs;
    qint64 minBytesPerSecond = MinTransferBytesPerSecond;
    int averageGraceMs = AverageRateGraceMs;
    qint64 minAverageBytesPerSecond = MinAverageBytesPerSecond;
    // The whole request's time limit for a declared size (< 0: none declared).
    qint64 OverallMs(qint64 declared) const;
};

} // namespace qh::update
