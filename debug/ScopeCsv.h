#pragma once
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <memory>
#include <span>

class QFile;

namespace qh {

// Writes scope CSV files: header "Index";"title"... then row number and values,
// ';' between fields, CR LF after every line, values in the general format with the
// given decimal separator. A missing value (NaN) is an empty field.
class CsvWriter {
public:
    CsvWriter();
    ~CsvWriter();
    bool Open(const QString& path, const QStringList& titles, QChar decimalSeparator, QString* error = nullptr);
    void AddRow(std::span<const double> values);
    bool Close(QString* error = nullptr);
    int Rows() const { return rows; }

private:
    std::unique_ptr<QFile> file;
    QByteArray pending;
    QChar separator = QLatin1Char('.');
    int rows = 0;
};

} // namespace qh
