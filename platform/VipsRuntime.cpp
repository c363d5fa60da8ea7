// SPDX-License-Identifier: MIT
#include "VipsRuntime.h"

#include <mutex>

#include <vips/vips.h>

namespace DorvPlatform::detail {
namespace {

// libvips warns on stderr about harmless things in ordinary files ("ignoring
// nclx profile" on every AVIF read back); they are debug output, shown only
// with G_MESSAGES_DEBUG=VIPS (or all) as GLib's own debug messages are.
void logAsDebug(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer data)
{
    g_log_default_handler(domain, G_LOG_LEVEL_DEBUG, message, data);
}

} // namespace

bool ensureVips()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        if (vips_init("dorv") != 0) {
            return;
        }
        g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
                          logAsDebug, nullptr);
        // Many staging jobs decode at once; each gets one libvips worker
        // instead of a pool per image.
        vips_concurrency_set(1);
        // A changed file must never decode from a stale cached operation,
        // and the cache would pin memory for images that pass through once.
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
        vips_cache_set_max_files(0);
        vips_leak_set(FALSE);
        // Loaders are always called by name for a sniffed type, but a
        // blocked untrusted loader keeps a mistake from reaching them.
        // ImageMagick, OpenJPEG and the PPM reader are among the untrusted
        // ones; the loaders needed of them are only ever called for content
        // of their type (ImageMagick's from memory for PSD, BMP, ICO, TGA
        // and PAM).
        vips_block_untrusted_set(TRUE);
        vips_operation_block_set("VipsForeignLoadMagickBuffer", FALSE);
        vips_operation_block_set("VipsForeignLoadJp2kBuffer", FALSE);
        vips_operation_block_set("VipsForeignLoadJp2kSource", FALSE);
        vips_operation_block_set("VipsForeignLoadPpmSource", FALSE);
        started = true;
    });
    return started;
}

} // namespace DorvPlatform::detail
