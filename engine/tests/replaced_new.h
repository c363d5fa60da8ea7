// SPDX-License-Identifier: MIT
// The global operator new and delete of a test program that watches the
// engine's allocations. Include it in exactly one source of the program,
// which defines the two hooks: `tracked` sees every allocation (p may be
// null, and throws std::bad_alloc to fail it) and `untracked` every free.
#pragma once

#include <cstdlib>
#include <new>

void* tracked(void* p, std::size_t n);
void untracked(void* p) noexcept;

namespace replaced_new {

inline void* aligned(std::size_t n, std::align_val_t a)
{
    void* p = nullptr;
    if (posix_memalign(&p, static_cast<std::size_t>(a), n ? n : 1) != 0)
        p = nullptr;
    return tracked(p, n);
}

} // namespace replaced_new

void* operator new(std::size_t n)
{
    return tracked(std::malloc(n ? n : 1), n);
}
void* operator new[](std::size_t n)
{
    return tracked(std::malloc(n ? n : 1), n);
}
void* operator new(std::size_t n, std::align_val_t a)
{
    return replaced_new::aligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a)
{
    return replaced_new::aligned(n, a);
}
void operator delete(void* p) noexcept
{
    untracked(p);
}
void operator delete[](void* p) noexcept
{
    untracked(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    untracked(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    untracked(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    untracked(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    untracked(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    untracked(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    untracked(p);
}
