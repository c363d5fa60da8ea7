// SPDX-License-Identifier: MIT
#pragma once

#include "install/FileFingerprint.h"
#include "model/DorvError.h"
#include "model/OutputDefinition.h"
#include "model/OutputPlan.h"
#include "model/OutputSpec.h"

#include <QUrl>
#include <QtGlobal>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

// One file installed by a convert.
struct InstalledOutput {
    QUrl url;
    FileFingerprint fingerprint; // taken right after the install
    bool undoable = false;       // alongside or folder; never for overwrite
    // Set only when an overwrite under another name installed the new file
    // but could not delete the original.
    std::optional<DorvError> sourceRemovalFailure;
};

// Where an output goes, under which name, and putting it there without ever
// replacing an existing file other than the confirmed original.
class NamingEngine {
public:
    // The file operations an install uses; tests replace them to produce
    // refusals that root would otherwise not see.
    struct FileOperations {
        // Fails with file_exists when the destination is taken.
        std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>
            moveNoReplace;
        std::function<std::error_code(const std::filesystem::path& original, const std::filesystem::path& replacement)>
            replace;
        std::function<std::error_code(const std::filesystem::path& file)> remove;

        static const FileOperations& system();
    };

    // Highest attempt of the numbered names.
    static constexpr qint64 maxAttempts = 10000;

    // The planned file of `spec` for `source`: the destination folder (the
    // source's own for alongside and overwrite), the source's name without its
    // last extension, "-" + the naming suffix when there is one, and the
    // format's extension.
    // A suffix that already begins with "-" or "_" gets no second hyphen.
    static QUrl outputURL(const OutputSpec& spec, const QUrl& source);

    // The name shown before an install: outputURL, but never the source
    // itself unless it is overwritten, since the install skips that name.
    // Files that may be in the way by then are not looked at.
    static QUrl plannedURL(const OutputSpec& spec, const QUrl& source);

    // `url` itself for n below 2, else "name-n.ext" in the same folder.
    static QUrl numbered(const QUrl& url, qint64 n);

    // Moves the staged file to the first free name of `target`, `target-2`,
    // ... `target-10000`, skipping the source itself. Throws DorvError:
    // destinationUnavailable (the target's folder) when all are taken, or the
    // mapped error of the first failure that is not "exists".
    static QUrl moveToFreeName(const QUrl& staged, const QUrl& target, const QUrl& source,
                               const FileOperations& ops = FileOperations::system());

    // Installs one staged file by the plan's naming and destination. The
    // staged file is moved, never copied. Throws DorvError.
    static InstalledOutput install(const QUrl& staged, const QUrl& source, const OutputDefinition& definition,
                                   const OutputPlan& plan, const FileOperations& ops = FileOperations::system());

    // A failed file operation on `url` as the user sees it: refused access is
    // writeDenied (`url`), a missing folder destinationUnavailable (its
    // parent), anything else `other` with the system's text.
    static DorvError mapFileError(const std::error_code& error, const QUrl& url);
    static DorvError mapFileError(std::exception_ptr error, const QUrl& url);
};
