// SPDX-License-Identifier: MIT
#include "install/OutputTag.h"

#include <sys/xattr.h>

namespace OutputTag {

void tag(const std::filesystem::path& file)
{
    if (file.empty())
        return;
    (void)::setxattr(file.c_str(), attributeName, "1", 1, 0);
}

void untag(const std::filesystem::path& file)
{
    if (file.empty())
        return;
    (void)::removexattr(file.c_str(), attributeName);
}

bool isTagged(const std::filesystem::path& file)
{
    if (file.empty())
        return false;
    // With size 0 getxattr copies nothing and returns the value's length. An empty value gives 0,
    // so the test is >= 0; failure gives -1.
    return ::getxattr(file.c_str(), attributeName, nullptr, 0) >= 0;
}

} // namespace OutputTag
