#pragma once
#include "base/SafeFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace qh {

// Scope CSV files: header "Index";"title"... then the row number and the values,
// ';' between fields, CR LF after every line, values in the general format
// ('%.15g') with the user's decimal separator. The file is in the ANSI code page,
// Windows-1252, the code page of the board's channel names.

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

// Streams rows into a file as they come (used by the recorder of qhtool monitor).
// The file appears whole at Close(); destroyed before, it leaves nothing behind.
class CsvWriter {
public:
    CsvWriter();
    ~CsvWriter();
    bool Open(const QString& path, const QStringList& titles, QChar decimalSeparator,
              QString* error = nullptr);
    void AddRow(std::span<const double> values);
    bool Close(QString* error = nullptr);
    int Rows() const { return rows; }

private:
    bool Flush();
    WholeFileWriter file;
    QByteArray pending;
    char separator = '.';
    int rows = 0;
    bool failed = false;
};

// What a load found. The header's field count k decides the columns: field 1 is
// the row number, fields 2..k are channels 0..k-2 (titles with the quotes removed).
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
    static constexpr int MaxChannels = 32;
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
