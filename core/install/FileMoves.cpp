// SPDX-License-Identifier: MIT
#include "install/FileMoves.h"

#include <QUuid>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace FileMoves {
namespace {

// Moves, copies, replaces and deletes files through system calls, handing back errno values as
// error codes. A move or copy never overwrites an existing target, because the kernel checks for
// one in the same step that creates the name; replace() overwrites by renaming. Both
// moveNoReplace() and replace() try a plain rename first and fall back to copyExclusive() across
// file systems. The source is removed last, once the target is complete.
std::error_code errnoCode(int err) { return std::error_code(err, std::generic_category()); }

// Owns one descriptor. Copying is barred because two owners would close the same number twice, the
// second time perhaps hitting a file opened since.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    int get() const { return fd_; }
    // Closing can report a late write error, so it is checked once.
    int close() { int r = ::close(fd_); fd_ = -1; return r; }

private:
    int fd_;
};

bool crossesFileSystems(int err) { return err == EXDEV; }

// renameat2 errors that mean the file system has no RENAME_NOREPLACE.
bool noReplaceUnsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP; }

// link errors that mean the file system has no hard links (FAT says EPERM).
bool linkUnsupported(int err) { return err == EPERM || err == ENOSYS || err == ENOTSUP; }

std::error_code copyBytes(int in, int out) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) return {};
        if (n < 0) {
            if (errno == EINTR) continue;
            return errnoCode(errno);
        }
        // write may take fewer bytes than offered: if it takes 40960 of 65536, the next round
        // sends the remaining 24576.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errnoCode(errno);
            }
            done += w;
        }
    }
}

// Gives the file a second name, then drops the first, so the content is reachable throughout. link
// fails when `to` exists.
std::error_code moveByLink(const fs::path& from, const fs::path& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return {};
    }
    return errnoCode(errno);
}

std::error_code moveByCopy(const fs::path& from, const fs::path& to) {
    if (std::error_code ec = copyExclusive(from, to)) return ec;
    ::unlink(from.c_str());
    return {};
}

} // namespace

std::error_code copyExclusive(const fs::path& from, const fs::path& to) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return errnoCode(errno);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return errnoCode(errno);
    // Anything but a regular file gets EISDIR, devices as well as directories. Asking the open
    // descriptor ties the answer to the file that will be read.
    if (!S_ISREG(st.st_mode)) return errnoCode(EISDIR);

    // O_EXCL fails on an existing name, even a dangling symbolic link. Only read and write bits
    // are carried over: 0755 becomes 0644, before the umask.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0666));
    if (out.get() < 0) return errnoCode(errno);
    std::error_code ec = copyBytes(in.get(), out.get());
    // Callers delete the source after success, so the data is flushed to disk first. The earliest
    // error is the one kept.
    if (!ec && ::fsync(out.get()) != 0) ec = errnoCode(errno);
    if (out.close() != 0 && !ec) ec = errnoCode(errno);
    // Removes only a file created by this call, since a failed exclusive open has already
    // returned.
    if (ec) ::unlink(to.c_str());
    return ec;
}

std::error_code moveNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    if (crossesFileSystems(err)) return moveByCopy(from, to);
    // An existing target ends here with EEXIST, and no fallback is tried.
    if (!noReplaceUnsupported(err)) return errnoCode(err);

    // No RENAME_NOREPLACE here: a hard link is just as exclusive.
    std::error_code ec = moveByLink(from, to);
    if (ec && (crossesFileSystems(ec.value()) || linkUnsupported(ec.value()))) {
        // link's EPERM can also be a real refusal; the exclusive create of the
        // copy then reports the refusal itself.
        return moveByCopy(from, to);
    }
    return ec;
}

std::error_code replace(const fs::path& original, const fs::path& replacement) {
    struct stat orig {};
    const bool haveMode = ::stat(original.c_str(), &orig) == 0;
    // Set before the rename, so the file appears under its final name with the original's
    // permissions already in place.
    if (haveMode) ::chmod(replacement.c_str(), orig.st_mode & 07777);
    if (::rename(replacement.c_str(), original.c_str()) == 0) return {};
    if (!crossesFileSystems(errno)) return errnoCode(errno);

    // Placed beside the original so that the final rename stays within one file system and readers
    // see the old file or the whole new one. For photo.jpg the name is .photo.jpg.dorv- and 32 hex
    // digits.
    const fs::path hidden = original.parent_path() /
        ("." + original.filename().string() + ".dorv-" +
         QUuid::createUuid().toString(QUuid::Id128).toStdString());
    if (std::error_code ec = copyExclusive(replacement, hidden)) return ec;
    // Needed again because copyExclusive() carries over read and write bits only.
    if (haveMode) ::chmod(hidden.c_str(), orig.st_mode & 07777);
    if (::rename(hidden.c_str(), original.c_str()) != 0) {
        // Saved first, as unlink may overwrite errno.
        const int err = errno;
        ::unlink(hidden.c_str());
        return errnoCode(err);
    }
    ::unlink(replacement.c_str());
    return {};
}

// Keeps just the permission bits that both files have, so it can take rights away but not add
// them: 0644 against 0600 gives 0600. If either stat fails, the file is left as it is.
void narrowPermissions(const fs::path& file, const fs::path& reference) {
    struct stat own {}, ref {};
    if (::stat(file.c_str(), &own) != 0 || ::stat(reference.c_str(), &ref) != 0) return;
    const mode_t narrowed = own.st_mode & ref.st_mode & 07777;
    if (narrowed != (own.st_mode & 07777)) ::chmod(file.c_str(), narrowed);
}

// unlink removes a symbolic link itself, not its target, and refuses a directory.
std::error_code remove(const fs::path& file) {
    if (::unlink(file.c_str()) == 0) return {};
    return errnoCode(errno);
}

} // namespace FileMoves
