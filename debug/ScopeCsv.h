#pragma once
#include "base/GrowingFile.h"
#include "base/SafeFile.h"
#include "link/Protocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace qh {

// Scope CSV files: header "Index";"title"... (in quotes as CSV quotes: a '"' in a
// title doubled) then the row number and the values, ';' between fields, CR LF after
// every line, values in the general format ('%.15g') with the user's decimal separator. The file is in the
// ANSI code page, Windows-1252, the code page of the board's channel names.

// The separator as one byte of the file; '.' when the locale's cannot be written.
char CsvDecimalByte(QChar separator);
// The user's decimal separator.
QChar SystemDecimalSeparator();

// Longest text FormatCsvNumber writes for one value.
constexpr int CsvNumberMaxChars = 32;
// Writes v as '%.15g' would, with dec in place of '.', at p; returns the end.
// NaN (a missing value) writes nothing.
char* FormatCsvNumber(char* p, double v, char dec);
void AppendCsvHeader(QByteArray& out, const QStringList& titles);

// The scope export's rows, appended to out (after the header): rows follow the
// sample numbers of all series together, so that a series with a gap (or none at
// all, after a load) gets an empty field, never a value of another row. Each series
// holds samples with members key and value, sorted by key; columns are the series
// written, in order. Rows are numbered from 0.
template <class Sample>
void AppendMergedCsvRows(QByteArray& out, const std::vector<std::span<const Sample>>& series,
                         const std::vector<int>& columns, char dec) {
    const size_t n = series.size();
    std::vector<const Sample*> cur(n), stop(n), hit(n, nullptr);
    size_t rowsHint = 0;
    for (size_t c = 0; c < n; ++c) {
        cur[c] = series[c].data();
        stop[c] = series[c].data() + series[c].size();
        rowsHint = std::max(rowsHint, series[c].size());
    }
    qsizetype used = out.size();
    const qsizetype maxRow = 24 + qsizetype(columns.size()) * (CsvNumberMaxChars + 1) + 2;
    out.resize(used + qsizetype(rowsHint) * (8 + qsizetype(columns.size()) * 6) + maxRow);
    for (long long row = 0;; ++row) {
        double x = 0;
        bool any = false;
        for (size_t c = 0; c < n; ++c)
            if (cur[c] != stop[c] && (!any || cur[c]->key < x)) {
                x = cur[c]->key;
                any = true;
            }
        if (!any) break;
        for (size_t c = 0; c < n; ++c) {
            const Sample*& p = cur[c];
            hit[c] = p != stop[c] && p->key == x ? p++ : nullptr;
        }
        if (out.size() - used < maxRow) out.resize(out.size() * 2 + maxRow);
        char* w = out.data() + used;
        w = std::to_chars(w, w + 24, row).ptr;
        for (int c : columns) {
            *w++ = ';';
            if (const Sample* h = hit[size_t(c)]) w = FormatCsvNumber(w, h->value, dec);
        }
        *w++ = '\r';
        *w++ = '\n';
        used = w - out.constData();
    }
    out.truncate(used);
}

// Streams rows into a file as they come (used by the recorder of qhtool monitor).
// The file is at its path from the start and at most GrowingFile::MaxDelayMs behind
// the rows, so a run that is cut short keeps what it recorded.
class CsvWriter {
public:
    CsvWriter();
    ~CsvWriter();
    bool Open(const QString& path, const QStringList& titles, QChar decimalSeparator,
              QString* error = nullptr);
    bool IsOpen() const { return file.IsOpen(); }
    void AddRow(std::span<const double> values);
    // Hands the rows collected to the system when they are due; false once a write failed.
    bool FlushIfDue() { return file.FlushIfDue(); }
    bool Failed() const { return file.Failed(); }
    QString Error() const { return file.Error(); }
    bool Close(QString* error = nullptr);
    int Rows() const { return rows; }
    QString FileName() const { return file.FileName(); }

private:
    GrowingFile file;
    QByteArray row;
    char separator = '.';
    int rows = 0;
};

// What a load found. The header's field count k decides the columns: field 1 is
// the row number, fields 2..k are channels 0..k-2 (titles without their quotes).
struct CsvLoadInfo {
    int lines = 0;        // lines in the file, header included
    int headerFields = 0; // k
    QStringList titles;   // k-1 titles
    int records = 0;      // data lines
    qint64 skipped = 0;   // channel fields missing, unreadable or beyond the last channel
};

// Reads separators ';' or ',' (a run counts as one), lines ended by CR LF, LF or CR.
// For each data line, row(x, values, present) gets x = 1, 2, ... and the values of
// channels 0..channels-1 in single precision; bit c of present says channel c has one.
class CsvReader {
public:
    static constexpr int MaxChannels = proto::ChannelCount;
    using RowFn = std::function<void(int x, const float* values, uint32_t present)>;
    // header() runs once the header is known (lineEstimate: an upper bound of the line count).
    using HeaderFn = std::function<void(const CsvLoadInfo& info, int lineEstimate)>;

    static CsvLoadInfo Parse(QByteArrayView bytes, char decimalSeparator, const HeaderFn& header,
                             const RowFn& row);
    // One field as a number in the user's format; false when it is not one.
    static bool ParseNumber(const char* begin, const char* end, char decimalSeparator, float& out);
};

// The largest recording the scope loads (about 13 million rows of 32 channels).
inline constexpr qint64 MaxCsvFileBytes = 2000LL << 20;

} // namespace qh
