// SPDX-License-Identifier: MIT
#pragma once

// How freed heap goes back to the system. glibc keeps what large decodes and
// encodes free: once a big block is freed it raises its mmap threshold to
// 32 MiB and its trim threshold to twice that, so image buffers land in the
// arenas and a thread arena's top (up to 64 MiB each, one arena per busy
// thread) is never trimmed again, not even by malloc_trim. Measured after
// staging 50 large photos: 4.8 GB resident at rest, 1.3 GB after
// malloc_trim, 0.13 GB with fixed thresholds and malloc_trim.
namespace FreedMemory {

// Fixes both thresholds at 1 MiB: blocks from there up are mapped and
// unmapped on their own, and free arena tops beyond it are trimmed on free.
// Once, at the start of the process, before its threads allocate.
void returnPromptly();

// Gives every free page of every arena back (malloc_trim). The walk takes a
// while after a large run (half a second after 50 big photos), so it runs on
// Qt's global thread pool, never on the caller's thread.
void release();

} // namespace FreedMemory
