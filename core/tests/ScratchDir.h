// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dorvtest {

// A private folder for one test under the real temporary directory, removed
// with everything in it when the test ends.
class ScratchDir {
public:
    // The default base is looked up at each construction, so a folder made while a ScopedTmpDir is
    // alive lies under that object's directory.
    explicit ScratchDir(const std::filesystem::path& base = std::filesystem::temp_directory_path())
    {
        std::string pattern = (base / "dorv-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer,
        // and path_ can be set only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // A copy would delete the same folder a second time.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    // Expects a relative path: an absolute one would replace path_ altogether.
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& p, std::string_view bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points $TMPDIR somewhere else for the life of the object.
class ScopedTmpDir {
public:
    explicit ScopedTmpDir(const std::filesystem::path& dir)
    {
        // The value is copied because setenv may invalidate getenv's pointer.
        if (const char* old = std::getenv("TMPDIR")) {
            had_ = true;
            old_ = old;
        }
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScopedTmpDir()
    {
        if (had_)
            ::setenv("TMPDIR", old_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    // Tells an unset variable from an empty one.
    bool had_ = false;
    std::string old_;
};

} // namespace dorvtest
