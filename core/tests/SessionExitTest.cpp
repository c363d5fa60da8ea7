// SPDX-License-Identifier: MIT
// Quitting with staging work under way, each case in a child process
// (session_exit_child), since the quit may end the process itself.
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The child's exit status; -1 when a signal ended it, -2 when it was still
// running at the deadline (and was killed).
int runChild(const fs::path& folder, const std::string& mode)
{
    std::vector<std::string> arguments{SESSION_EXIT_CHILD, folder.native(), mode};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start the child");

    // Far beyond the quit's own bound: only a hang reaches it.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// An encoder that never returns holds the quit only for its bound; the
// process then ends, taking the session's staging folder with it. Staging
// that ended in time leaves the quit to the usual exit, which deletes nothing.
TEST(SessionExit, QuitEndsWithinItsBoundWhateverTheEncoderDoes)
{
    const struct {
        const char* mode;
        int status;
        bool folderKept;
    } cases[] = {
        {"stuck", 7, false},
        {"ends", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        dorvtest::ScratchDir folder;
        EXPECT_EQ(runChild(folder.path(), c.mode), c.status);
        EXPECT_EQ(fs::exists(folder / "staging"), c.folderKept);
        EXPECT_TRUE(fs::exists(folder / "picture.jpg")) << "the source went";
    }
}
