// Parameter files (*.qhp): loaded from disk as the editor does, then saved over and
// loaded again. What a file held must survive the round trip: every value byte at
// once, the name after its one cleaning (a line end in it).
#include "params/ParamFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QTemporaryDir* dir = nullptr;

qh::ParamRecord Load(const QString& path, const qh::ParamRecord& start) {
    qh::ParamRecord r = start;
    QString error;
    if (!qh::LoadParamFile(path, r, &error)) std::abort(); // the file is there and readable
    return r;
}

void Save(const QString& path, const qh::ParamRecord& r) {
    QString error;
    if (!qh::SaveParamFile(path, r, &error)) std::abort();
}

bool SameValues(const qh::ParamRecord& a, const qh::ParamRecord& b) {
    for (int i = 0; i < qh::rec::Name; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!dir) dir = new QTemporaryDir();
    const QString path = dir->filePath(QStringLiteral("set.qhp"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    qh::ParamRecord start;
    for (int i = 0; i < qh::rec::Size; ++i)
        start[i] = uint8_t(0xA5 ^ i);
    const qh::ParamRecord first = Load(path, start);
    if (first.NameBytes().size() > qh::rec::NameMaxChars) std::abort();
    Save(path, first);
    const qh::ParamRecord second = Load(path, start);
    if (!SameValues(first, second)) std::abort();
    Save(path, second);
    const qh::ParamRecord third = Load(path, start);
    if (!(second == third)) std::abort();

    // The profile text on its own: a write reads back as written.
    qh::ProfileText ini(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    ini.Write("Others", "MaxGas", "77");
    const auto back = ini.Read("Others", "MaxGas");
    if (!back || *back != "77") std::abort();
    (void)qh::ParseProfileInt(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
