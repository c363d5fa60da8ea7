// SPDX-License-Identifier: MIT
#pragma once

#include <vips/vips8>

#include "Bitmap.h"

// Internal to the platform layer.
namespace DorvPlatform::detail {

// The bitmap's straight form (straightFormOf) as an image that holds the
// bitmap only until each of its rows has been read once, then lets it go:
// for a saver that copies the whole image into buffers of its own before it
// encodes, so the bitmap is not held beside that copy. A row asked for again
// after that fails to read instead of reading freed memory. Throws
// vips::VError.
vips::VImage straightFormReadOnce(BitmapRef bitmap);

} // namespace DorvPlatform::detail
