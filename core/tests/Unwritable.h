// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvtest {

// Makes a folder refuse new files, or a file refuse removal, for the life of
// the object: by permissions for a normal user, by the immutable flag for
// root (who ignores permissions). `works` is false where neither holds
// (a file system without the flag); such a test is skipped.
class Unwritable {
public:
    explicit Unwritable(std::filesystem::path path) : path_(std::move(path))
    {
        if (::geteuid() == 0) {
            immutable_ = setImmutable(true);
        } else if (std::filesystem::is_directory(path_)) {
            mode_ = ::chmod(path_.c_str(), 0555) == 0;
        }
        works = immutable_ || mode_;
    }
    ~Unwritable() { release(); }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    void release()
    {
        if (immutable_)
            setImmutable(false);
        if (mode_)
            ::chmod(path_.c_str(), 0755);
        immutable_ = mode_ = false;
    }

    bool works = false;

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::filesystem::path path_;
    bool immutable_ = false;
    bool mode_ = false;
};

} // namespace dorvtest
