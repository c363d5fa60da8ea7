// SPDX-License-Identifier: MIT
#pragma once

class QThreadPool;

// The interface's thread pools, each made on first use and kept for the
// process: a pool's destructor waits for work still running, so work never
// outlives what it reads.
//
// The process's thread budget, with N the ideal thread count:
// - staging (core/staging/BatchQueue.cpp): max(8, 4N), bounded in use by
//   each run's window and the RAW gate;
// - the engine's TBB arena: N, while an encode remaps;
// - Qt's global pool: N, for the session's imports, installs and the
//   return of freed memory (core/session/FreedMemory.cpp);
// - thumbnailThreadPool(): 2;
// - previewThreadPool(): 2;
// - paintThreadPool(): N − 1, at most 4, for a paint's bands.
// Only staging and the engine run for long; the interface's pools are small
// so that a busy batch leaves the window responsive.

// The thumbnail decodes, at low priority: they run beside staging and the
// preview, few at once, below both.
QThreadPool& thumbnailThreadPool();

// Every preview decode and reduced copy: two decodes per load; more would
// only compete with the thumbnails.
QThreadPool& previewThreadPool();

// The bands of a large paint, besides the painting thread itself.
QThreadPool& paintThreadPool();
