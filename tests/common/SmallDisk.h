#pragma once
// A small file system of its own (tmpfs, so root only) that a test fills to the brim:
// a full disk as the system reports it, ENOSPC from write() itself.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace qh::test {

class SmallDisk {
public:
    // kib: the file system's size; free space is set with Fill().
    explicit SmallDisk(int kib = 64) {
#ifdef Q_OS_LINUX
        if (!holder.isValid()) return;
        const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
        mounted = ::mount("tmpfs", QFile::encodeName(holder.path()).constData(), "tmpfs", 0,
                          options.constData()) == 0;
#else
        Q_UNUSED(kib)
#endif
    }
    ~SmallDisk() {
#ifdef Q_OS_LINUX
        if (mounted) ::umount2(QFile::encodeName(holder.path()).constData(), MNT_DETACH);
#endif
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const {
        return mounted;
    }
    QString Path() const {
        return holder.path();
    }
    // Leaves about freeKib free: a filler file takes the rest.
    bool Fill(int freeKib) {
        QFile filler(holder.filePath(".filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        return filler.resize(qMax<qint64>(0, filler.size() - qint64(freeKib) * 1024));
    }
    // What is on the disk besides the filler.
    QStringList Entries() const {
        QStringList all =
            QDir(holder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        all.removeAll(QStringLiteral(".filler"));
        return all;
    }

private:
    QTemporaryDir holder;
    bool mounted = false;
};

} // namespace qh::test
