// SPDX-License-Identifier: MIT
#include "session/FreedMemory.h"

#include <QThreadPool>

#include <malloc.h>

namespace {

// Tunes glibc's malloc: setting the thresholds explicitly switches off their self-adjustment, and
// a pooled trim with zero padding returns what remains.
constexpr int threshold = 1024 * 1024;

} // namespace

void FreedMemory::returnPromptly()
{
    ::mallopt(M_MMAP_THRESHOLD, threshold);
    ::mallopt(M_TRIM_THRESHOLD, threshold);
}

void FreedMemory::release()
{
    QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
}
