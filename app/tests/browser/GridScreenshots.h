// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>

class FileBrowserView;
class ThumbnailStore;

// The browser's grid (a wide and a narrow window) and gallery over the
// session it already shows, into `folder`; false when a picture could not
// be written.
bool gridAndGalleryScreenshots(FileBrowserView& browser, ThumbnailStore& thumbnails, const QDir& folder, double scale);
