// SPDX-License-Identifier: MIT
#include "install/FileMoves.h"

#include "install/OutputTag.h"

#include <QUuid>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace FileMoves {
namespace {

constexpr std::string_view temporaryMarker = ".dorv-";
constexpr std::string_view recordPrefix = "temporary-";
constexpr std::size_t hexLength = 32;
constexpr const char* accessACLName = "system.posix_acl_access";

std::error_code errnoCode(int err)
{
    return std::error_code(err, std::generic_category());
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closing can report a late write error, so it is checked once.
    int close()
    {
        int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

class ACL {
public:
    explicit ACL(acl_t acl) : acl_(acl) {}
    ACL(const ACL&) = delete;
    ACL& operator=(const ACL&) = delete;
    ~ACL()
    {
        if (acl_ != nullptr)
            acl_free(acl_);
    }
    acl_t get() const { return acl_; }

private:
    acl_t acl_;
};

bool crossesFileSystems(int err)
{
    return err == EXDEV;
}

// renameat2 errors that mean the file system has no RENAME_NOREPLACE.
bool noReplaceUnsupported(int err)
{
    return err == EINVAL || err == ENOSYS || err == ENOTSUP;
}

// link errors that mean the file system has no hard links (FAT says EPERM).
bool linkUnsupported(int err)
{
    return err == EPERM || err == ENOSYS || err == ENOTSUP;
}

bool isHex(std::string_view text)
{
    if (text.size() != hexLength)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string newHex()
{
    return QUuid::createUuid().toString(QUuid::Id128).toStdString();
}

fs::path temporaryBeside(const fs::path& target, const std::string& hex)
{
    return target.parent_path() / ("." + target.filename().string() + std::string(temporaryMarker) + hex);
}

std::error_code copyBytes(int in, int out, Write write)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            return {};
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errnoCode(errno);
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errnoCode(errno);
            }
            done += w;
        }
    }
}

// Puts `reference`'s access ACL on the file; a file system without ACLs takes
// one that the permission bits express in full.
bool carryACL(int fd, const fs::path& reference, mode_t referenceMode)
{
    ACL acl(acl_get_file(reference.c_str(), ACL_TYPE_ACCESS));
    if (acl.get() == nullptr && errno != ENOTSUP)
        return false;
    ACL fromMode(acl.get() == nullptr ? acl_from_mode(referenceMode) : nullptr);
    const acl_t carried = acl.get() != nullptr ? acl.get() : fromMode.get();
    if (carried == nullptr)
        return false;
    if (acl_set_fd(fd, carried) == 0)
        return true;
    if (errno != ENOTSUP)
        return false;
    mode_t mode = 0;
    return acl_equiv_mode(carried, &mode) == 0 && ::fchmod(fd, mode & 0777) == 0;
}

void ownerOnly(int fd)
{
    (void)::fremovexattr(fd, accessACLName);
    (void)::fchmod(fd, 0600);
}

// Gives the open file `reference`'s owning group and access ACL, with its
// permission bits within `limit`, and read and write for its owner.
void carryAccess(int fd, const fs::path& reference, mode_t limit)
{
    struct stat ref {
    }, own{};
    const bool carried = ::stat(reference.c_str(), &ref) == 0 && ::fstat(fd, &own) == 0 &&
                         (own.st_gid == ref.st_gid || ::fchown(fd, static_cast<uid_t>(-1), ref.st_gid) == 0) &&
                         carryACL(fd, reference, ref.st_mode) && ::fstat(fd, &own) == 0;
    if (!carried) {
        ownerOnly(fd);
        return;
    }
    // With an extended ACL the group bits are its mask, so narrowing them
    // narrows every named entry too.
    const mode_t mode = (own.st_mode & limit & 0777) | 0600;
    if (mode != (own.st_mode & 07777) && ::fchmod(fd, mode) != 0)
        ownerOnly(fd);
}

// Copies `reference`'s user attributes to the open file.
void carryAttributes(int fd, const fs::path& reference)
{
    const ssize_t size = ::listxattr(reference.c_str(), nullptr, 0);
    std::vector<char> names(size > 0 ? static_cast<std::size_t>(size) : 0);
    const ssize_t got = names.empty() ? 0 : ::listxattr(reference.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < got;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        if (!name.starts_with("user."))
            continue;
        const ssize_t length = ::getxattr(reference.c_str(), name.c_str(), nullptr, 0);
        if (length < 0)
            continue;
        std::vector<char> value(static_cast<std::size_t>(length));
        const ssize_t read = ::getxattr(reference.c_str(), name.c_str(), value.data(), value.size());
        if (read >= 0)
            (void)::fsetxattr(fd, name.c_str(), value.data(), static_cast<size_t>(read), 0);
    }
}

// A temporary keeps its tag until just before it takes its final name; the
// file there carries the tag only when `reference` does.
void untagUnlessTagged(const fs::path& temporary, const fs::path& reference)
{
    if (!OutputTag::isTagged(reference))
        OutputTag::untag(temporary);
}

// A record beside `from` (in the session folder) naming `temporary`, so that
// a later start can remove a temporary this process did not finish. Without
// one (a folder that takes no files) the install still goes ahead.
fs::path writeRecord(const fs::path& from, const fs::path& temporary, const std::string& hex)
{
    const fs::path record = from.parent_path() / (std::string(recordPrefix) + hex);
    Fd out(::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return {};
    std::error_code ec;
    const std::string text = fs::absolute(temporary, ec).native();
    if (ec || ::write(out.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        ::unlink(record.c_str());
        return {};
    }
    return record;
}

// A file system without user attributes cannot hold the tag; there the
// record's own random name is what marks the temporary as Dorv's.
bool carriesTagOrCannot(int fd)
{
    return ::fgetxattr(fd, OutputTag::attributeName, nullptr, 0) >= 0 || errno == ENOTSUP;
}

void removeRecord(const fs::path& record)
{
    if (!record.empty())
        ::unlink(record.c_str());
}

// Only regular files are copied: a folder or device would read as garbage
// or never end.
std::error_code regularFile(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errnoCode(errno);
    return S_ISREG(st.st_mode) ? std::error_code() : errnoCode(EISDIR);
}

// A new file for this user alone, never one that exists or a link.
int createPrivate(const fs::path& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Creates `temporary` for this user alone, tags it before its first byte so
// that a copy cut short is recognised as Dorv's, copies `from` into it, lets
// `adopt` set its access and attributes and syncs it. On failure it is gone.
std::error_code copyToTemporary(const fs::path& from, const fs::path& temporary, Write write,
                                const std::function<void(int fd)>& adopt)
{
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return errnoCode(errno);
    if (std::error_code ec = regularFile(in.get()))
        return ec;

    Fd out(createPrivate(temporary));
    if (out.get() < 0)
        return errnoCode(errno);
    (void)::fsetxattr(out.get(), OutputTag::attributeName, "1", 1, 0);
    std::error_code ec = copyBytes(in.get(), out.get(), write);
    if (!ec)
        adopt(out.get());
    if (!ec && ::fsync(out.get()) != 0)
        ec = errnoCode(errno);
    if (out.close() != 0 && !ec)
        ec = errnoCode(errno);
    if (ec)
        ::unlink(temporary.c_str());
    return ec;
}

// Moves the finished temporary to `to` within its file system, never
// replacing; ENOTSUP when the file system has no way to do that.
std::error_code placeNoReplace(const fs::path& temporary, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (!noReplaceUnsupported(errno))
        return errnoCode(errno);
    if (::link(temporary.c_str(), to.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return {};
    }
    return errnoCode(linkUnsupported(errno) ? ENOTSUP : errno);
}

std::error_code moveByLink(const fs::path& from, const fs::path& to)
{
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return {};
    }
    return errnoCode(errno);
}

std::error_code moveByCopy(const fs::path& from, const fs::path& to, Write write)
{
    // A taken name is answered before any byte is copied; the final move
    // still never replaces one taken meanwhile.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return errnoCode(EEXIST);

    const std::string hex = newHex();
    const fs::path temporary = temporaryBeside(to, hex);
    const fs::path record = writeRecord(from, temporary, hex);
    std::error_code ec = copyToTemporary(from, temporary, write, [&](int fd) {
        carryAccess(fd, from, 0777);
        carryAttributes(fd, from);
    });
    if (!ec) {
        untagUnlessTagged(temporary, from);
        ec = placeNoReplace(temporary, to);
        if (ec)
            ::unlink(temporary.c_str());
    }
    removeRecord(record);
    if (ec == std::errc::not_supported)
        ec = copyExclusive(from, to, write);
    if (!ec)
        ::unlink(from.c_str());
    return ec;
}

} // namespace

std::error_code copyExclusive(const fs::path& from, const fs::path& to, Write write)
{
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return errnoCode(errno);
    if (std::error_code ec = regularFile(in.get()))
        return ec;

    Fd out(createPrivate(to));
    if (out.get() < 0)
        return errnoCode(errno);
    std::error_code ec = copyBytes(in.get(), out.get(), write);
    if (!ec)
        carryAccess(out.get(), from, 0777);
    if (!ec && ::fsync(out.get()) != 0)
        ec = errnoCode(errno);
    if (out.close() != 0 && !ec)
        ec = errnoCode(errno);
    if (ec)
        ::unlink(to.c_str());
    return ec;
}

std::error_code moveNoReplace(const fs::path& from, const fs::path& to, Write write)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    const int err = errno;
    if (crossesFileSystems(err))
        return moveByCopy(from, to, write);
    if (!noReplaceUnsupported(err))
        return errnoCode(err);

    // No RENAME_NOREPLACE here: a hard link is just as exclusive.
    std::error_code ec = moveByLink(from, to);
    if (ec && (crossesFileSystems(ec.value()) || linkUnsupported(ec.value()))) {
        // link's EPERM can also be a real refusal; the exclusive create of the
        // copy then reports the refusal itself.
        return moveByCopy(from, to, write);
    }
    return ec;
}

std::error_code replace(const fs::path& original, const fs::path& replacement, Write write)
{
    const auto adoptOriginal = [&](int fd) {
        carryAccess(fd, original, 0777);
        carryAttributes(fd, original);
    };
    {
        Fd file(::open(replacement.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.get() >= 0)
            adoptOriginal(file.get());
        untagUnlessTagged(replacement, original);
    }
    if (::rename(replacement.c_str(), original.c_str()) == 0)
        return {};
    if (!crossesFileSystems(errno))
        return errnoCode(errno);

    const std::string hex = newHex();
    const fs::path hidden = temporaryBeside(original, hex);
    const fs::path record = writeRecord(replacement, hidden, hex);
    std::error_code ec = copyToTemporary(replacement, hidden, write, adoptOriginal);
    if (!ec)
        untagUnlessTagged(hidden, original);
    if (!ec && ::rename(hidden.c_str(), original.c_str()) != 0) {
        ec = errnoCode(errno);
        ::unlink(hidden.c_str());
    }
    removeRecord(record);
    if (!ec)
        ::unlink(replacement.c_str());
    return ec;
}

void narrowPermissions(const fs::path& file, const fs::path& reference)
{
    Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat own {};
    if (fd.get() < 0 || ::fstat(fd.get(), &own) != 0)
        return;
    carryAccess(fd.get(), reference, own.st_mode);
}

std::error_code remove(const fs::path& file)
{
    if (::unlink(file.c_str()) == 0)
        return {};
    return errnoCode(errno);
}

bool isTemporaryName(std::string_view name)
{
    const std::size_t tail = temporaryMarker.size() + hexLength;
    if (name.size() < 2 + tail || name.front() != '.')
        return false;
    return name.substr(name.size() - tail, temporaryMarker.size()) == temporaryMarker &&
           isHex(name.substr(name.size() - hexLength));
}

void removeLeftTemporaries(const fs::path& sessionFolder)
{
    std::error_code ec;
    for (fs::directory_iterator it(sessionFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(recordPrefix) || !isHex(std::string_view(name).substr(recordPrefix.size())))
            continue;
        std::string text;
        {
            Fd in(::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            char buffer[4096];
            const ssize_t n = in.get() < 0 ? -1 : ::read(in.get(), buffer, sizeof buffer);
            if (n > 0)
                text.assign(buffer, static_cast<std::size_t>(n));
        }
        const fs::path temporary(text);
        const std::string temporaryName = temporary.filename().string();
        // Named by this very record, so a record can only ever point at the
        // temporary it was written for.
        if (temporary.is_absolute() && isTemporaryName(temporaryName) &&
            temporaryName.ends_with(std::string_view(name).substr(recordPrefix.size()))) {
            Fd file(::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat st {};
            if (file.get() >= 0 && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                carriesTagOrCannot(file.get()))
                ::unlink(temporary.c_str());
        }
        ::unlink(it->path().c_str());
    }
}

} // namespace FileMoves
