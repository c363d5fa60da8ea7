// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace dorv_core {

// An allocator whose default-constructed values are left as the block held
// them (even member initialisers do not run), for trivially copyable types
// only. A fresh large block is faulted in page by page as it is first
// written; zeroing it on allocation would do that on one thread, while the
// parallel pass that fills it spreads the cost over the pool.
template <typename T> struct UninitAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <typename U> UninitAllocator(const UninitAllocator<U>&) noexcept {}

    template <typename U> void construct(U*) noexcept
    {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A vector for buffers that a pass writes whole before anything reads them.
template <typename T> using UninitVector = std::vector<T, UninitAllocator<T>>;

} // namespace dorv_core
