// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace dorv_core {

// An allocator that leaves default-constructed values of a trivial type
// uninitialised. A fresh large block is faulted in page by page as it is
// first written; zeroing it on allocation would do that on one thread,
// while the parallel pass that fills it spreads the cost over the pool.
template <typename T> struct UninitAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <typename U> UninitAllocator(const UninitAllocator<U>&) noexcept {}

    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A vector for buffers that a pass writes whole before anything reads them.
template <typename T> using UninitVector = std::vector<T, UninitAllocator<T>>;

} // namespace dorv_core
