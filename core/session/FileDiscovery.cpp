// SPDX-License-Identifier: MIT
#include "session/FileDiscovery.h"

#include "install/FilePath.h"
#include "install/OutputTag.h"
#include "platform/TypeIdentifier.h"

#include <QSet>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace FileDiscovery {

namespace {

// Turns dropped or opened URLs into a sorted list of image files without repeats. `imageURLs`
// first brings each URL to one standard form, then walks it as a folder or tests it as a single
// file, and finally sorts by natural order. Files that cannot be read are left out instead of
// raising an error, and nothing is kept between calls.
bool isHidden(const fs::path& path)
{
    const std::string name = path.filename().native();
    return !name.empty() && name.front() == '.';
}

bool hasImageContent(const fs::path& path)
{
    // A file whose type cannot be determined counts as no image.
    const auto type = DorvPlatform::TypeIdentifier::ofFile(path);
    return type && DorvPlatform::TypeIdentifier::conformsTo(*type, DorvPlatform::TypeIdentifier::image);
}

// Depth-first; a folder that cannot be read adds nothing and the walk goes on.
void walk(const fs::path& folder, QList<QUrl>& found)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return;
    // `increment` with an error code ends this folder's walk where `++` would throw; what was
    // found so far is kept.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return;
        const fs::path& path = it->path();
        if (isHidden(path))
            continue;
        std::error_code statusError;
        // `symlink_status` does not follow links, so a link to a folder is not taken for a
        // directory here.
        const fs::file_status own = fs::symlink_status(path, statusError);
        if (statusError)
            continue;
        if (fs::is_directory(own)) {
            walk(path, found);
            continue;
        }
        // A link is judged by what it leads to, but a link to a folder is
        // never entered: it could lead back up the tree.
        const fs::file_status target = fs::is_symlink(own) ? fs::status(path, statusError) : own;
        // This also drops dangling links, pipes and sockets before their content type is asked
        // for.
        if (statusError || !fs::is_regular_file(target))
            continue;
        if (!hasImageContent(path) || OutputTag::isTagged(path))
            continue;
        found.append(standardized(FilePath::toURL(path)));
    }
}

bool isDirectory(const QUrl& url)
{
    std::error_code error;
    return fs::is_directory(FilePath::fromURL(url), error);
}

} // namespace

QUrl standardized(const QUrl& url)
{
    if (!url.isLocalFile())
        return url;
    fs::path path = FilePath::fromURL(url);
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (!error)
        path = absolute;
    path = path.lexically_normal();
    std::string text = path.native();
    // "/a/./b/../c/" is normalized to "/a/c/" and leaves here as "/a/c". The size test keeps the
    // root "/" from becoming empty. Links are not resolved, as the cleaning works on the text
    // alone.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return FilePath::toURL(fs::path(text));
}

bool isImageFile(const QUrl& url)
{
    const fs::path path = FilePath::fromURL(url);
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(path, error))
        return false;
    return hasImageContent(path);
}

QList<QUrl> imagesInFolder(const QUrl& folder)
{
    QList<QUrl> found;
    const fs::path path = FilePath::fromURL(folder);
    if (!path.empty())
        walk(path, found);
    return found;
}

QList<QUrl> imageURLs(const QList<QUrl>& urls)
{
    QList<QUrl> result;
    QSet<QUrl> seen;
    auto add = [&](const QUrl& url) {
        // Repeats are found by URL, so a file and a link to it both stay in the result.
        if (!seen.contains(url)) {
            seen.insert(url);
            result.append(url);
        }
    };
    for (const QUrl& given : urls) {
        // Standardized before use, so a file given directly equals the same file found by walking
        // its folder.
        const QUrl url = standardized(given);
        if (isDirectory(url)) {
            for (const QUrl& file : imagesInFolder(url))
                add(file);
        } else if (isImageFile(url)) {
            add(url);
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const QUrl& a, const QUrl& b) {
        // Decoded paths are compared, so a space sorts as a space and not as "%20".
        return naturalCompare(a.path(QUrl::FullyDecoded), b.path(QUrl::FullyDecoded)) < 0;
    });
    return result;
}

int naturalCompare(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            qsizetype startA = i;
            qsizetype startB = j;
            // Leading zeros are skipped but the last digit stays: "007" becomes "7" and "000"
            // becomes "0".
            while (startA + 1 < endA && a[startA] == QLatin1Char('0'))
                ++startA;
            while (startB + 1 < endB && b[startB] == QLatin1Char('0'))
                ++startB;
            const qsizetype lengthA = endA - startA;
            const qsizetype lengthB = endB - startB;
            // Without leading zeros the longer run is the larger number: for "a2" and "a10" the
            // lengths are 1 and 2, giving -1. No number is built, so long runs cannot overflow.
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            for (qsizetype k = 0; k < lengthA; ++k) {
                const int da = a[startA + k].digitValue();
                const int db = b[startB + k].digitValue();
                if (da != db)
                    return da < db ? -1 : 1;
            }
            // Each side jumps past its own run, as "07" and "7" are equal in value but not in
            // length. The text after them decides next.
            i = endA;
            j = endB;
            continue;
        }
        const char32_t ca = a[i].toCaseFolded().unicode();
        const char32_t cb = b[j].toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // At most one string has text left here, and the one that ran out sorts first: "a" before
    // "ab".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Equal but for case or leading zeros: fall back to the plain order so
    // the sort stays total.
    return QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace FileDiscovery
