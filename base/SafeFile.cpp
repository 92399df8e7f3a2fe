/*
 * Reads files under a size limit and writes them through plain descriptors, with each failure
 * turned into a message from errno. Both writers send their bytes through one loop that copes with
 * short writes and with the simulated full disk. One writer fills a temporary file, syncs and
 * closes it, then renames it over the target; the other writes into the target itself. Each keeps
 * the text of its first failure, refuses further writes after it and hands it out again on
 * Commit() or Close(). Opening again drops the earlier state.
 */
#include "base/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qh {

namespace {

// Callers ask only about paths that exist and are not regular files, so whatever is no folder must
// be a device, a pipe or a socket.
QString KindOf(const QFileInfo& info) {
    if (info.isDir()) return QStringLiteral("a folder");
    return QStringLiteral("not a regular file (a device, a pipe or a socket)");
}

// Bytes the writers may still write before the simulated failure; negative means no limit. Both
// writers draw on this one counter.
std::atomic<qint64> faultAt{-1};
std::atomic<int> faultError{0};

// The few system calls the writers need, on a plain descriptor so that every
// result can be checked (a buffered stream reports a full disk too late or never).
namespace sys {
#ifdef Q_OS_WIN
int OpenNew(const QString& path) {
    // _O_EXCL fails with EEXIST when the name is taken, which WholeFileWriter::Open() relies on to
    // try another. _O_BINARY keeps line ends from being translated.
    return _wopen(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int OpenTruncated(const QString& path) {
    return _wopen(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                  _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
qint64 Write(int fd, const char* data, qint64 n) {
    // _write takes an unsigned count but returns an int, so one call is held to 1 GiB; WriteAll()
    // loops for the rest.
    return _write(fd, data, unsigned(qMin<qint64>(n, 1 << 30)));
}
bool Sync(int fd) {
    return _commit(fd) == 0;
}
bool Truncate(int fd, qint64 size) {
    return _chsize_s(fd, size) == 0;
}
bool Close(int fd) {
    return _close(fd) == 0;
}
bool Replace(const QString& from, const QString& to) {
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // MoveFileExW leaves its reason in GetLastError(), not in errno. Commit() builds its message
    // from errno, so a value is set here instead of leaving a stale one.
    errno = EACCES;
    return false;
}
void SyncFolder(const QString&) {}
void SyncFile(const QString&) {}
void KeepMode(int, const QString&) {}
#else
int OpenNew(const QString& path) {
    int fd;
    // A signal can interrupt the open before it did anything; it is then simply repeated.
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    do
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}
int OpenTruncated(const QString& path) {
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY,
                    0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}
qint64 Write(int fd, const char* data, qint64 n) {
    ssize_t w;
    do
        w = ::write(fd, data, size_t(n));
    while (w < 0 && errno == EINTR);
    // May be fewer bytes than asked for; the caller must go on from there.
    return w;
}
bool Sync(int fd) {
    return ::fsync(fd) == 0;
}
bool Truncate(int fd, qint64 size) {
    int r;
    do
        r = ::ftruncate(fd, off_t(size));
    while (r < 0 && errno == EINTR);
    return r == 0;
}
bool Close(int fd) {
    // After a failed close the descriptor is gone all the same: never close twice.
    return ::close(fd) == 0 || errno == EINTR;
}
bool Replace(const QString& from, const QString& to) {
    // rename() swaps the name in one step, so a reader finds either the old file or the new one.
    // It works only within one file system.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}
// The rename is only durable once the folder that holds the name is on the disk.
void SyncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
void SyncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
// A replaced file keeps its permissions, as an editor's save would keep them.
void KeepMode(int fd, const QString& existing) {
    struct stat st;
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    // If the old file cannot be examined, the new one keeps the mode it was created with.
    if (::stat(QFile::encodeName(existing).constData(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
}
#endif
} // namespace sys

// Takes n bytes of the room the test seam leaves; fewer when it runs out.
qint64 TakeRoom(qint64 n) {
    // With room 10, a request for 4 gets 4 and leaves 6, a request for 8 then gets 6, and the next
    // gets 0, which WriteAll() takes as the failure.
    qint64 room = faultAt.load();
    while (room >= 0) {
        const qint64 take = qMin(room, n);
        // If another thread changed the counter, the exchange fails and loads the new value into
        // room, so the loop works out the share again.
        if (faultAt.compare_exchange_weak(room, room - take)) return take;
    }
    return n;
}

// Writes all of bytes to fd; the byte count so far is in written. False with errno set.
bool WriteAll(int fd, QByteArrayView bytes, qint64& written) {
    const char* p = bytes.data();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 n = TakeRoom(left);
        if (n <= 0) {
            errno = faultError.load();
            return false;
        }
        const qint64 w = sys::Write(fd, p, n);
        if (w < 0) return false;
        // A write of nothing without an error would repeat forever; it is treated as a full disk.
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        left -= w;
        // Counted after each step, so the number is right even when a later step fails.
        // GrowingFile needs that to find the last whole part.
        written += w;
    }
    return true;
}

// The file a path names: a symbolic link to a regular file is written through, so
// the link stays a link.
QString ResolvedTarget(const QString& path) {
    const QFileInfo info(path);
    // exists() follows the link, so a link to nothing falls through and the link's own path
    // becomes the target.
    if (info.isSymLink() && info.exists()) return info.canonicalFilePath();
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

void SyncFolder(const QString& folder) {
    sys::SyncFolder(folder);
}

void SyncFile(const QString& path) {
    sys::SyncFile(path);
}

// Pass errno straight from the failed call, since any later call may overwrite it. Codes without a
// text of their own get the C library's.
QString SystemReason(int error) {
    switch (error) {
    case ENOSPC:
        return QCoreApplication::translate("SafeFile", "kein Speicherplatz");
#ifdef EDQUOT
    case EDQUOT:
        return QCoreApplication::translate("SafeFile", "Speicherkontingent erschöpft");
#endif
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("SafeFile", "keine Berechtigung");
    case EROFS:
        return QCoreApplication::translate("SafeFile", "Datenträger nur lesbar");
    case ENOENT:
        return QCoreApplication::translate("SafeFile", "Ordner nicht vorhanden");
    case EIO:
        return QCoreApplication::translate("SafeFile", "Ein-/Ausgabefehler");
    case EFBIG:
        return QCoreApplication::translate("SafeFile", "Datei zu groß");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString CannotWriteFile(const QString& path, const QString& reason) {
    return QCoreApplication::translate("SafeFile", "Die Datei %1 kann nicht geschrieben werden: %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

bool WritableTarget(const QString& path, QString* error) {
    const QFileInfo info(path); // follows symbolic links
    // An absent file passes even if its folder is missing too; the open that follows then fails
    // with ENOENT.
    if (!info.exists() || info.isFile()) return true;
    if (error) *error = QStringLiteral("%1 is %2; it is left as it is").arg(path, KindOf(info));
    return false;
}

bool ReadableSource(const QString& path, qint64 maxBytes, QString* error) {
    const QFileInfo info(path);
    if (!info.exists()) {
        if (error) *error = QStringLiteral("%1 does not exist").arg(path);
        return false;
    }
    if (!info.isFile()) {
        if (error) *error = QStringLiteral("%1 is %2").arg(path, KindOf(info));
        return false;
    }
    if (info.size() > maxBytes) {
        if (error)
            *error = QStringLiteral("%1 is too large (%2 bytes, at most %3 are read)")
                         .arg(path)
                         .arg(info.size())
                         .arg(maxBytes);
        return false;
    }
    return true;
}

bool ReadWholeFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString* error) {
    // A refusal here or a failed open leaves bytes as the caller had it; the later failures empty
    // it.
    if (!ReadableSource(path, maxBytes, error)) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot open %1: %2").arg(path, f.errorString());
        return false;
    }
    // What the file holds now, then in small steps what it may have grown by.
    bytes = f.read(qMin(f.size(), maxBytes));
    constexpr qint64 GrowthStep = 64 * 1024;
    while (f.error() == QFileDevice::NoError && bytes.size() <= maxBytes) {
        // Asks for at most one byte beyond the limit. With maxBytes 100 and 60 bytes read, the
        // next step asks for 41; reaching 101 ends the loop and proves the file too large without
        // reading more of it.
        const QByteArray more = f.read(qMin(GrowthStep, maxBytes + 1 - bytes.size()));
        if (more.isEmpty()) break;
        bytes += more;
    }
    if (f.error() != QFileDevice::NoError) {
        bytes.clear();
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    if (bytes.size() > maxBytes) {
        bytes.clear();
        if (error) *error = QStringLiteral("%1 is too large (more than %2 bytes)").arg(path).arg(maxBytes);
        return false;
    }
    return true;
}

bool WriteWholeFile(const QString& path, QByteArrayView bytes, QString* error) {
    WholeFileWriter w;
    if (!w.Open(path, error)) return false;
    // The result can be ignored: after a failed write Commit() refuses and reports that write's
    // message.
    w.Write(bytes);
    return w.Commit(error);
}

struct WholeFileWriter::Temporary {
    // -1 once Commit() has given the descriptor up, so that Cancel() does not close it again.
    int fd = -1;
    QString path;   // the temporary
    QString target; // where it goes on Commit()
    qint64 written = 0;
};

WholeFileWriter::WholeFileWriter() = default;

WholeFileWriter::~WholeFileWriter() {
    Cancel();
}

bool WholeFileWriter::IsOpen() const {
    return temp != nullptr;
}

bool WholeFileWriter::Open(const QString& path, QString* error) {
    // A file still being written is abandoned, not committed, when the writer is opened anew.
    Cancel();
    name = path;
    problem.clear();
    if (!WritableTarget(path, error)) return false;
    auto t = std::make_unique<Temporary>();
    t->target = ResolvedTarget(path);
    const QFileInfo target(t->target);
    // Beside the target, so that the rename stays within one file system; hidden.
    for (int attempt = 0; attempt < 100 && t->fd < 0; ++attempt) {
        // The number is padded to eight hex digits: for a.hex and 0x1f the name is
        // .a.hex.0000001f.tmp.
        t->path =
            target.absolutePath() + QStringLiteral("/.") + target.fileName() +
            QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        t->fd = sys::OpenNew(t->path);
        // Only a name already taken is worth another try; any other error would come back each
        // time.
        if (t->fd < 0 && errno != EEXIST) break;
    }
    if (t->fd < 0) {
        problem = CannotWriteFile(path, SystemReason(errno));
        if (error) *error = problem;
        return false;
    }
    if (target.exists()) sys::KeepMode(t->fd, t->target);
    // Set only after everything succeeded, so a non-null temp means that the temporary exists and
    // is open.
    temp = std::move(t);
    return true;
}

bool WholeFileWriter::Write(QByteArrayView bytes) {
    if (!temp || !problem.isEmpty()) return false;
    if (WriteAll(temp->fd, bytes, temp->written)) return true;
    // A failed part spoils the whole: Commit() will refuse, and the disk space is given back now.
    problem = CannotWriteFile(name, SystemReason(errno));
    Cancel();
    return false;
}

bool WholeFileWriter::Commit(QString* error) {
    // Keeps an earlier message over the new one, and builds the text before Cancel(), whose own
    // calls may change errno. The 0 passed below is never turned into text, as problem is already
    // set there.
    auto fail = [&](int err) {
        if (problem.isEmpty()) problem = CannotWriteFile(name, SystemReason(err));
        Cancel();
        if (error) *error = problem;
        return false;
    };
    // Either a write failed and its message is still in problem, or nothing was open, which is
    // reported as EBADF.
    if (!temp) {
        if (problem.isEmpty()) problem = CannotWriteFile(name, SystemReason(EBADF));
        if (error) *error = problem;
        return false;
    }
    if (!problem.isEmpty()) return fail(0);
    // The content on the disk before its name is: a crash leaves the old file or the new, whole.
    if (!sys::Sync(temp->fd)) return fail(errno);
    const int fd = temp->fd;
    temp->fd = -1;
    // Closed before the rename, because Windows does not move a file that is still open this way.
    // A close can also bring up a late write error, which must stop the replacement.
    if (!sys::Close(fd)) return fail(errno);
    // The target may have been replaced by a FIFO or a device while we wrote.
    if (QString reason; !WritableTarget(temp->target, &reason)) {
        problem = reason;
        return fail(0);
    }
    // Up to here a failure leaves the target alone. Afterwards the new content is in place, so the
    // folder sync that follows cannot turn success into failure.
    if (!sys::Replace(temp->path, temp->target)) return fail(errno);
    sys::SyncFolder(QFileInfo(temp->target).absolutePath());
    temp.reset();
    return true;
}

void WholeFileWriter::Cancel() {
    if (!temp) return;
    // Closed first, since Windows would refuse to delete the open file.
    if (temp->fd >= 0) sys::Close(temp->fd);
    QFile::remove(temp->path);
    temp.reset();
}

struct StreamingFileWriter::Handle {
    int fd = -1;
    qint64 written = 0;
};

StreamingFileWriter::StreamingFileWriter() = default;

StreamingFileWriter::~StreamingFileWriter() {
    // Nobody receives a failure found here; call Close() to learn of it.
    Close(nullptr);
}

bool StreamingFileWriter::IsOpen() const {
    return handle != nullptr;
}

bool StreamingFileWriter::Open(const QString& path, QString* error) {
    Close(nullptr);
    name = path;
    problem.clear();
    if (!WritableTarget(path, error)) return false;
    const int fd = sys::OpenTruncated(path);
    if (fd < 0) {
        problem = CannotWriteFile(path, SystemReason(errno));
        if (error) *error = problem;
        return false;
    }
    handle = std::make_unique<Handle>();
    handle->fd = fd;
    return true;
}

bool StreamingFileWriter::Write(QByteArrayView bytes) {
    if (!handle || !problem.isEmpty()) return false;
    if (WriteAll(handle->fd, bytes, handle->written)) return true;
    // Unlike WholeFileWriter, the handle stays open after the failure, so that Written() and
    // CutTo() can still be used.
    problem = CannotWriteFile(name, SystemReason(errno));
    return false;
}

bool StreamingFileWriter::Flush() {
    if (!handle || !problem.isEmpty()) return false;
    if (sys::Sync(handle->fd)) return true;
    // A failed sync counts like a failed write: later writes are refused and Close() reports it.
    problem = CannotWriteFile(name, SystemReason(errno));
    return false;
}

qint64 StreamingFileWriter::Written() const {
    // The count goes with the handle, so read it before Close().
    return handle ? handle->written : 0;
}

bool StreamingFileWriter::CutTo(qint64 size) {
    // A larger size would lengthen the file with zeros. The write position is not moved back by
    // cutting, so this belongs after a failed write, when Write() takes nothing more.
    if (!handle || size > handle->written) return false;
    if (!sys::Truncate(handle->fd, size)) return false;
    handle->written = size;
    return true;
}

bool StreamingFileWriter::Close(QString* error) {
    if (handle) {
        if (problem.isEmpty() && !sys::Sync(handle->fd)) problem = CannotWriteFile(name, SystemReason(errno));
        // The close stands first in the condition so that it runs even when an earlier failure is
        // already recorded.
        if (!sys::Close(handle->fd) && problem.isEmpty())
            problem = CannotWriteFile(name, SystemReason(errno));
        handle.reset();
    }
    // Also reached with nothing open: a second Close() repeats the kept message until the next
    // Open().
    if (error && !problem.isEmpty()) *error = problem;
    return problem.isEmpty();
}

namespace testing {
void FailWritesAt(qint64 atByte, int error) {
    // The error is stored before the limit, so a writer that meets the new limit already finds its
    // error.
    faultError = error;
    faultAt = atByte;
}
} // namespace testing

} // namespace qh
