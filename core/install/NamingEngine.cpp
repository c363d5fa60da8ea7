// SPDX-License-Identifier: MIT
#include "install/NamingEngine.h"

#include "install/FileMoves.h"
#include "install/FilePath.h"
#include "install/OutputTag.h"

#include <QUuid>

#include <cerrno>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

fs::path standardized(const fs::path& p)
{
    return p.lexically_normal();
}

// Compares spelling only, after folding "." and "..": "/a/../b/x.png" equals "/b/x.png". The disk
// is not consulted, so a symbolic link to a file counts as a different file.
bool sameFile(const fs::path& a, const fs::path& b)
{
    return standardized(a) == standardized(b);
}

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString lastComponent(const fs::path& p)
{
    return QString::fromUtf8(QByteArray::fromStdString(p.filename().native()));
}

// On Linux both categories carry errno numbers, so only their values may be compared with
// constants such as EACCES; in another category the same number can mean something else.
bool isGeneric(const std::error_code& ec)
{
    return ec.category() == std::generic_category() || ec.category() == std::system_category();
}

} // namespace

const NamingEngine::FileOperations& NamingEngine::FileOperations::system()
{
    // Built once on first use and kept until exit, so the reference stays valid as a default
    // argument. The lambdas supply the two-argument form, because a default `write` parameter is
    // not part of a function's type.
    static const FileOperations ops{
        [](const fs::path& from, const fs::path& to) { return FileMoves::moveNoReplace(from, to); },
        [](const fs::path& original, const fs::path& replacement) { return FileMoves::replace(original, replacement); },
        [](const fs::path& file) { return FileMoves::remove(file); },
    };
    return ops;
}

QUrl NamingEngine::outputURL(const OutputSpec& spec, const QUrl& source)
{
    const fs::path sourcePath = FilePath::fromURL(source);
    const std::optional<QUrl> folderURL = spec.destination.folderURL();
    const fs::path folder = folderURL ? FilePath::fromURL(*folderURL) : sourcePath.parent_path();

    // Works on the path's own bytes, so a source name that is not valid UTF-8 is kept. "a.b.png"
    // with suffix "small" and extension "webp" becomes "a.b-small.webp"; suffix "_s" gives
    // "a.b_s.webp".
    std::string name = sourcePath.stem().native();
    const QString& suffix = spec.naming.suffix;
    if (!suffix.isEmpty()) {
        const bool separated = suffix.startsWith(QLatin1Char('-')) || suffix.startsWith(QLatin1Char('_'));
        name += (separated ? "" : "-") + utf8(suffix);
    }
    name += "." + utf8(spec.format.fileExtension());
    return FilePath::toURL(folder / name);
}

QUrl NamingEngine::plannedURL(const OutputSpec& spec, const QUrl& source)
{
    const QUrl target = outputURL(spec, source);
    if (std::holds_alternative<Destination::Overwrite>(spec.destination.value) ||
        !sameFile(FilePath::fromURL(target), FilePath::fromURL(source)))
        return target;
    // Matches the first name moveToFreeName tries once it has skipped the source: "a.png" planned
    // as "a.png" is shown as "a-2.png".
    return numbered(target, 2);
}

QUrl NamingEngine::numbered(const QUrl& url, qint64 n)
{
    if (n < 2)
        return url;
    const fs::path p = FilePath::fromURL(url);
    // The number goes before the last extension: "a-small.webp" with n = 3 becomes
    // "a-small-3.webp".
    const std::string name = p.stem().native() + "-" + std::to_string(n) + p.extension().native();
    return FilePath::toURL(p.parent_path() / name);
}

QUrl NamingEngine::moveToFreeName(const QUrl& staged, const QUrl& target, const QUrl& source, const FileOperations& ops)
{
    const fs::path stagedPath = FilePath::fromURL(staged);
    const fs::path sourcePath = FilePath::fromURL(source);
    // n = 1 is the target's own name. No name is checked beforehand: the move itself is the test,
    // so a file that appears in the meantime is skipped, not overwritten.
    for (qint64 n = 1; n <= maxAttempts; ++n) {
        const QUrl candidate = numbered(target, n);
        const fs::path candidatePath = FilePath::fromURL(candidate);
        // Needed even when the source has gone from the disk, as its name would then look free.
        if (sameFile(candidatePath, sourcePath))
            continue;
        const std::error_code ec = ops.moveNoReplace(stagedPath, candidatePath);
        if (!ec)
            return candidate;
        // Only a taken name leads to the next number. Any other error, such as refused access,
        // ends the search at once.
        if (ec == std::errc::file_exists)
            continue;
        throw mapFileError(ec, candidate);
    }
    throw DorvError::destinationUnavailable(FilePath::toURL(FilePath::fromURL(target).parent_path()));
}

InstalledOutput NamingEngine::install(const QUrl& staged, const QUrl& source, const OutputDefinition& definition,
                                      const OutputPlan& plan, const FileOperations& ops)
{
    // The name is worked out again from the plan at convert time.
    const OutputSpec spec = OutputSpec::planned(QUuid::createUuid(), definition, plan);
    const QUrl target = outputURL(spec, source);
    const fs::path sourcePath = FilePath::fromURL(source);

    // A converted file is never open to more people than its original;
    // narrowed in the private staging folder, before it is visible anywhere.
    FileMoves::narrowPermissions(FilePath::fromURL(staged), sourcePath);

    InstalledOutput result;
    switch (plan.destination().kind()) {
    case OutputDestination::Kind::alongside:
    case OutputDestination::Kind::folder:
        // Tagged before the move as well, so the output carries the tag from
        // its first moment under its name; again after, for a staging folder
        // whose file system takes no user attributes.
        OutputTag::tag(FilePath::fromURL(staged));
        result.url = moveToFreeName(staged, target, source, ops);
        OutputTag::tag(FilePath::fromURL(result.url));
        result.undoable = true;
        break;
    case OutputDestination::Kind::overwrite:
        // Staged bytes kept from an attempt alongside carry no tag over here.
        OutputTag::untag(FilePath::fromURL(staged));
        // True when the planned name equals the original's, for instance a PNG written as PNG
        // without a suffix.
        if (sameFile(FilePath::fromURL(target), sourcePath)) {
            struct stat st {};
            // lstat does not follow links, so a dangling symbolic link at the source still counts
            // as existing. When lstat fails, the non-replacing move is used, which refuses if
            // something is there after all.
            const bool exists = ::lstat(sourcePath.c_str(), &st) == 0;
            const fs::path stagedPath = FilePath::fromURL(staged);
            const std::error_code ec =
                exists ? ops.replace(sourcePath, stagedPath) : ops.moveNoReplace(stagedPath, sourcePath);
            if (ec)
                throw mapFileError(ec, source);
            result.url = source;
        } else {
            // The new file must be in place before the original is removed: if this throws, the
            // original is still untouched. A later failure to remove it is stored in the result,
            // since the output is already installed.
            result.url = moveToFreeName(staged, target, source, ops);
            // An original that is already gone needs no removal.
            const std::error_code ec = ops.remove(sourcePath);
            if (ec && ec != std::errc::no_such_file_or_directory)
                result.sourceRemovalFailure = mapFileError(ec, source);
        }
        result.undoable = false;
        break;
    }

    const fs::path installed = FilePath::fromURL(result.url);
    // Taken last, so it describes the file under its final name, after the move and any tagging.
    const std::optional<FileFingerprint> fingerprint = FileFingerprint::of(installed);
    if (!fingerprint)
        throw DorvError::other(QStringLiteral("Couldn't verify ") + lastComponent(installed) +
                               QStringLiteral(" after writing it."));
    result.fingerprint = *fingerprint;
    return result;
}

DorvError NamingEngine::mapFileError(const std::error_code& error, const QUrl& url)
{
    // Codes without a case of their own, such as ENOSPC, fall through to the system's message.
    if (isGeneric(error)) {
        switch (error.value()) {
        case EACCES:
        case EPERM:
            return DorvError::writeDenied(url);
        case ENOENT:
        case ENOTDIR:
            return DorvError::destinationUnavailable(FilePath::toURL(FilePath::fromURL(url).parent_path()));
        default:
            break;
        }
    }
    return DorvError::other(QString::fromStdString(error.message()));
}

DorvError NamingEngine::mapFileError(std::exception_ptr error, const QUrl& url)
{
    try {
        // rethrow_exception must not be given a null pointer, so a null `error` skips the try
        // block and reaches the last return.
        if (error)
            std::rethrow_exception(error);
    } catch (const DorvError& e) {
        // An error that is already mapped passes through unchanged, keeping its own URL instead of
        // taking `url`.
        return e;
    } catch (const std::system_error& e) {
        // Also receives std::filesystem::filesystem_error, which derives from std::system_error.
        return mapFileError(e.code(), url);
    } catch (...) {
        return DorvError::wrapping(std::current_exception());
    }
    return DorvError::wrapping(error);
}
