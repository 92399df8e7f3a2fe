#include "debug/ScopeCsv.h"

#include <QFile>
#include <cmath>

namespace qh {

CsvWriter::CsvWriter() = default;
CsvWriter::~CsvWriter() { Close(); }

bool CsvWriter::Open(const QString& path, const QStringList& titles, QChar decimalSeparator, QString* error) {
    file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = file->errorString();
        file.reset();
        return false;
    }
    separator = decimalSeparator;
    rows = 0;
    pending = "\"Index\"";
    for (const QString& t : titles) pending += ";\"" + t.toLatin1() + '"';
    pending += "\r\n";
    return true;
}

void CsvWriter::AddRow(std::span<const double> values) {
    pending += QByteArray::number(rows++);
    for (double v : values) {
        pending += ';';
        if (std::isnan(v)) continue;
        QByteArray text = QByteArray::number(v, 'g', 15);
        if (separator != QLatin1Char('.')) text.replace('.', separator.toLatin1());
        pending += text;
    }
    pending += "\r\n";
    if (file && pending.size() > 65536) {
        file->write(pending);
        pending.clear();
    }
}

bool CsvWriter::Close(QString* error) {
    if (!file) return true;
    const bool ok = file->write(pending) == pending.size() && file->flush();
    if (!ok && error) *error = file->errorString();
    pending.clear();
    file.reset();
    return ok;
}

} // namespace qh
