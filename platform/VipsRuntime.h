// SPDX-License-Identifier: MIT
#pragma once

// Internal to the platform layer: never include from outside platform/.
namespace DorvPlatform::detail {

// Starts libvips once per process with the settings every caller relies on:
// bounded worker threads, no operation cache, untrusted loaders blocked.
// Returns false when libvips could not start; then every image operation
// reports failure.
bool ensureVips();

} // namespace DorvPlatform::detail
