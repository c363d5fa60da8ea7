// SPDX-License-Identifier: MIT
#include "staging/TempStore.h"

#include "install/FileMoves.h"

#include <QUuid>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace TempStore {
namespace {

// Creates, checks and clears the staging folders of this user. makeSessionDirectory makes the
// root, verifies it through checkPrivateRoot, then creates a UUID folder and takes an flock on it
// whose descriptor goes into heldLocks. purge reads that lock from the other side: a folder it can
// lock has no live owner and is deleted, one it can't lock is left alone. refusal is a separate
// check by path that changes nothing.
constexpr std::string_view oldEntryPrefix = "DorvStaging-";

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};

// Lock descriptors of this process's session folders; they stay open until
// the process ends, which is what marks a folder as in use.
std::mutex heldMutex;
std::vector<int> heldLocks;

[[noreturn]] void fail(const char* what, const fs::path& p, int err)
{
    throw fs::filesystem_error(what, p, std::error_code(err, std::generic_category()));
}

// The root must be a directory (not a link to one) owned by us; a root of ours
// with looser permissions is tightened to 0700.
int checkPrivateRoot(const fs::path& root)
{
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.fd < 0)
        return errno == ELOOP ? ENOTDIR : errno;
    struct stat st {};
    if (::fstat(dir.fd, &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return EACCES;
    if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.fd, 0700) != 0)
        return errno;
    return 0;
}

// Roots of this user made under a fresh name when the predictable one is
// taken by someone else: the predictable name + "-" + mkdtemp's six
// characters. Only directories owned by this user and private to it.
std::vector<fs::path> privateRoots()
{
    const std::string prefix = root().filename().string() + "-";
    std::vector<fs::path> roots;
    std::error_code ec;
    for (fs::directory_iterator it(temporaryDirectory(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix))
            continue;
        if (checkPrivateRoot(it->path()) == 0)
            roots.push_back(it->path());
    }
    return roots;
}

// The predictable root when it is ours; else one of our private roots, made
// when there is none yet, so a foreign folder at the predictable name never
// blocks staging and repeated starts reuse one private root.
fs::path usableRoot()
{
    const fs::path r = root();
    if (::mkdir(r.c_str(), 0700) != 0 && errno != EEXIST)
        fail("cannot create the staging root", r, errno);
    if (checkPrivateRoot(r) == 0)
        return r;

    const std::vector<fs::path> roots = privateRoots();
    if (!roots.empty())
        return roots.front();
    std::string pattern = r.string() + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        fail("cannot create the staging root", r, errno);
    return fs::path(pattern);
}

void purgeRoot(const fs::path& r)
{
    if (checkPrivateRoot(r) != 0)
        return;
    std::error_code ec;
    for (fs::directory_iterator it(r, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        std::error_code ignored;
        if (!it->is_directory(ignored) || it->is_symlink(ignored)) {
            fs::remove(entry, ignored);
            continue;
        }
        // A folder whose lock is held belongs to a running session.
        Fd lock(::open(entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (lock.fd < 0)
            continue;
        if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        // The session may have died in the middle of an install.
        FileMoves::removeLeftTemporaries(entry);
        fs::remove_all(entry, ignored);
    }
}

std::string newUUIDText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

QString refusedFolder(const fs::path& folder, const char* why)
{
    return QStringLiteral("The staging folder ") + QString::fromStdString(folder.filename().string()) +
           QStringLiteral(" was refused: ") + QString::fromUtf8(why) + QLatin1Char('.');
}

} // namespace

std::optional<QString> refusal(const fs::path& sessionFolder)
{
    struct stat st {};
    fs::path folder = sessionFolder;
    if (::lstat(folder.c_str(), &st) != 0) {
        folder = sessionFolder.parent_path();
        if (::lstat(folder.c_str(), &st) != 0)
            return refusedFolder(folder, "it doesn't exist");
    }
    if (S_ISLNK(st.st_mode))
        return refusedFolder(folder, "it is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return refusedFolder(folder, "it isn't a folder");
    if (st.st_uid != ::geteuid())
        return refusedFolder(folder, "it belongs to another user");
    if ((st.st_mode & 022) != 0)
        return refusedFolder(folder, "other users can write to it");
    return std::nullopt;
}

bool isUUIDText(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

fs::path temporaryDirectory()
{
    const char* env = std::getenv("TMPDIR");
    if (env != nullptr && env[0] == '/')
        return fs::path(env);
    return fs::path("/tmp");
}

fs::path root()
{
    return temporaryDirectory() / ("DorvStaging-" + std::to_string(::geteuid()));
}

fs::path makeSessionDirectory()
{
    const fs::path base = temporaryDirectory();
    std::error_code ec;
    fs::create_directories(base, ec);
    if (ec)
        throw fs::filesystem_error("cannot create the temporary directory", base, ec);

    const fs::path r = usableRoot();

    // A purge by another instance can remove the folder between mkdir and
    // flock; a folder that is gone by the time it is locked is made afresh.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path dir = r / newUUIDText();
        if (::mkdir(dir.c_str(), 0700) != 0)
            fail("cannot create the session folder", dir, errno);
        Fd lock(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (lock.fd < 0)
            continue;
        if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat st {};
        if (::fstat(lock.fd, &st) != 0 || st.st_nlink == 0)
            continue;
        std::lock_guard guard(heldMutex);
        heldLocks.push_back(lock.release());
        return dir;
    }
    fail("cannot create the session folder", r, EAGAIN);
}

void purge()
{
    purgeRoot(root());
    for (const fs::path& r : privateRoots())
        purgeRoot(r);

    std::error_code ec;
    const uid_t me = ::geteuid();
    for (fs::directory_iterator it(temporaryDirectory(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        const std::string name = entry.filename().string();
        if (!name.starts_with(oldEntryPrefix) || !isUUIDText(std::string_view(name).substr(oldEntryPrefix.size())))
            continue;
        struct stat st {};
        if (::lstat(entry.c_str(), &st) != 0 || st.st_uid != me)
            continue;
        std::error_code ignored;
        fs::remove_all(entry, ignored);
    }
}

} // namespace TempStore
