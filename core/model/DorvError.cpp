// SPDX-License-Identifier: MIT
#include "model/DorvError.h"

#include "model/UrlPath.h"

namespace {

// Turns each error case into one user-facing sentence and folds foreign exceptions into the same
// type. The visitor needs an overload for each alternative of the variant; a new case without one
// does not compile. The constructor runs it once and stores the text, which errorDescription() and
// what() then hand out. The wrapping functions cooperate: the pointer form rethrows to recover the
// type, and the reference form keeps a DorvError or takes over the what() text.
struct Describe {
    QString operator()(const DorvError::UnreadableSource& e) const
    {
        return QStringLiteral("Couldn't read ") + UrlPath::lastPathComponent(e.url) + QLatin1Char('.');
    }
    QString operator()(const DorvError::TooManyFrames& e) const
    {
        return UrlPath::lastPathComponent(e.url) + QStringLiteral(" has more frames than Dorv can read.");
    }
    QString operator()(const DorvError::AnimationUnsupported& e) const
    {
        return e.format.displayName() + QStringLiteral(" can't hold an animation — choose GIF or WebP.");
    }
    QString operator()(const DorvError::UnsupportedSource& e) const
    {
        return UrlPath::lastPathComponent(e.url) + QStringLiteral(" isn't a supported image.");
    }
    QString operator()(const DorvError::UnsupportedVariant& e) const
    {
        return UrlPath::lastPathComponent(e.url) + QStringLiteral(" is a kind of ") + e.kind +
               QStringLiteral(" that Dorv can't read.");
    }
    QString operator()(const DorvError::EncoderUnavailable& e) const
    {
        return e.format.displayName() + QStringLiteral(" encoding isn't available: ") + e.reason;
    }
    QString operator()(const DorvError::EncodeFailed& e) const
    {
        return QStringLiteral("Encoding to ") + e.format.displayName() + QStringLiteral(" failed.");
    }
    QString operator()(const DorvError::WriteDenied& e) const
    {
        // The payload is the file, but the message names the folder holding it: a refused
        // /pics/a.png reads "pics".
        return QStringLiteral("Dorv doesn't have permission to write to ") +
               UrlPath::lastPathComponent(UrlPath::deletingLastPathComponent(e.url)) + QLatin1Char('.');
    }
    QString operator()(const DorvError::DestinationUnavailable& e) const
    {
        return QStringLiteral("The destination folder ") + UrlPath::lastPathComponent(e.url) +
               QStringLiteral(" isn't available.");
    }
    QString operator()(const DorvError::Other& e) const { return e.message; }
    QString operator()(const DorvError::RenderFailed&) const { return QStringLiteral("Rendering the image failed."); }
    QString operator()(const DorvError::HighDynamicRangeSource& e) const
    {
        return UrlPath::lastPathComponent(e.url) + QStringLiteral(" is an HDR image, which Dorv can't convert yet.");
    }
    QString operator()(const DorvError::SourceChanged& e) const
    {
        return UrlPath::lastPathComponent(e.url) + QStringLiteral(" was changed or removed after Dorv prepared it.");
    }
};

} // namespace

// The fields initialise in their declared order, each from the one before, so that order must
// stay. The UTF-8 copy is a member because what() returns a pointer into it and must not throw.
DorvError::DorvError(Case value)
    : value_(std::move(value)), description_(std::visit(Describe{}, value_)), utf8_(description_.toStdString())
{
}

DorvError DorvError::wrapping(std::exception_ptr error)
{
    try {
        // A null pointer must not be rethrown; it skips to the generic text at the end.
        if (error)
            std::rethrow_exception(error);
    } catch (const DorvError& e) {
        // Caught before std::exception, its base, so the case and payload survive.
        return e;
    } catch (const std::exception& e) {
        return wrapping(e);
    } catch (...) {
    }
    return other(QStringLiteral("An unknown error occurred."));
}

DorvError DorvError::wrapping(const std::exception& error)
{
    // The static type is only the base, so the cast finds a DorvError passed as a plain
    // std::exception.
    if (const auto* dorv = dynamic_cast<const DorvError*>(&error))
        return *dorv;
    return other(QString::fromUtf8(error.what()));
}

bool DorvError::isRetryable() const
{
    // Lists the exceptions to the rule: a case not named here counts as retryable.
    return !(std::holds_alternative<AnimationUnsupported>(value_) || std::holds_alternative<TooManyFrames>(value_) ||
             std::holds_alternative<UnsupportedSource>(value_) || std::holds_alternative<EncoderUnavailable>(value_));
}
