// SPDX-License-Identifier: MIT
#pragma once

#include "ScratchDir.h"

#include <filesystem>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace dorvtest {

// A second scratch folder on another file system than `than`, when the
// machine has one (tmpfs in /dev/shm usually is).
inline std::unique_ptr<ScratchDir> scratchOnOtherFileSystem(const std::filesystem::path& than)
{
    struct stat a {
    }, b{};
    if (::stat("/dev/shm", &b) != 0 || ::access("/dev/shm", W_OK) != 0)
        return nullptr;
    if (::stat(than.c_str(), &a) != 0 || a.st_dev == b.st_dev)
        return nullptr;
    return std::make_unique<ScratchDir>("/dev/shm");
}

} // namespace dorvtest
