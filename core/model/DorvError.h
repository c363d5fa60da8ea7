// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputFormat.h"

#include <QString>
#include <QUrl>

#include <exception>
#include <string>
#include <variant>

// The one error type of the app's core: every failure that can reach the
// user is thrown as one of these cases, each with exactly one message.
// Compared by its case and payload.
class DorvError : public std::exception {
public:
    struct UnreadableSource {
        QUrl url;
        bool operator==(const UnreadableSource&) const = default;
    };
    struct TooManyFrames {
        QUrl url; // an animation longer than its reader reads
        bool operator==(const TooManyFrames&) const = default;
    };
    struct AnimationUnsupported {
        OutputFormat format;
        bool operator==(const AnimationUnsupported&) const = default;
    };
    struct UnsupportedSource {
        QUrl url;
        bool operator==(const UnsupportedSource&) const = default;
    };
    // A sound file of a variant of its kind that no library here reads.
    struct UnsupportedVariant {
        QUrl url;
        QString kind; // "TIFF"
        bool operator==(const UnsupportedVariant&) const = default;
    };
    struct EncoderUnavailable {
        OutputFormat format;
        QString reason;
        bool operator==(const EncoderUnavailable&) const = default;
    };
    struct EncodeFailed {
        OutputFormat format;
        bool operator==(const EncodeFailed&) const = default;
    };
    struct WriteDenied {
        QUrl url; // the file whose writing was refused
        bool operator==(const WriteDenied&) const = default;
    };
    struct DestinationUnavailable {
        QUrl url; // a folder
        bool operator==(const DestinationUnavailable&) const = default;
    };
    struct Other {
        QString message;
        bool operator==(const Other&) const = default;
    };
    struct RenderFailed {
        bool operator==(const RenderFailed&) const = default;
    };
    struct SourceChanged {
        QUrl url; // the source, edited, replaced or removed since it was staged
        bool operator==(const SourceChanged&) const = default;
    };
    struct HighDynamicRangeSource {
        QUrl url; // colours coded for an HDR display (PQ or HLG)
        bool operator==(const HighDynamicRangeSource&) const = default;
    };

    using Case = std::variant<UnreadableSource, AnimationUnsupported, UnsupportedSource, UnsupportedVariant,
                              EncoderUnavailable, EncodeFailed, WriteDenied, DestinationUnavailable, Other,
                              RenderFailed, SourceChanged, TooManyFrames, HighDynamicRangeSource>;

    explicit DorvError(Case value);

    static DorvError unreadableSource(const QUrl& url) { return DorvError(UnreadableSource{url}); }
    static DorvError animationUnsupported(OutputFormat format) { return DorvError(AnimationUnsupported{format}); }
    static DorvError unsupportedSource(const QUrl& url) { return DorvError(UnsupportedSource{url}); }
    static DorvError unsupportedVariant(const QUrl& url, const QString& kind)
    {
        return DorvError(UnsupportedVariant{url, kind});
    }
    static DorvError encoderUnavailable(OutputFormat format, const QString& reason)
    {
        return DorvError(EncoderUnavailable{format, reason});
    }
    static DorvError encodeFailed(OutputFormat format) { return DorvError(EncodeFailed{format}); }
    static DorvError writeDenied(const QUrl& url) { return DorvError(WriteDenied{url}); }
    static DorvError destinationUnavailable(const QUrl& url) { return DorvError(DestinationUnavailable{url}); }
    static DorvError other(const QString& message) { return DorvError(Other{message}); }
    static DorvError renderFailed() { return DorvError(RenderFailed{}); }
    static DorvError sourceChanged(const QUrl& url) { return DorvError(SourceChanged{url}); }
    static DorvError tooManyFrames(const QUrl& url) { return DorvError(TooManyFrames{url}); }
    static DorvError highDynamicRangeSource(const QUrl& url) { return DorvError(HighDynamicRangeSource{url}); }

    // Any error as a DorvError: a DorvError passes unchanged, a standard
    // exception becomes `other` with its what() text, anything else becomes
    // `other` with a generic text. A null pointer gives `other` too.
    static DorvError wrapping(std::exception_ptr error);
    static DorvError wrapping(const std::exception& error);

    const Case& value() const { return value_; }
    template <class T> const T* as() const { return std::get_if<T>(&value_); }

    // The user-facing message of the case.
    const QString& errorDescription() const { return description_; }
    // False where trying again meets the same answer: what the image is
    // (an animation for a still format, too many frames, a kind no reader
    // takes) or an encoder this process does not have.
    bool isRetryable() const;
    const char* what() const noexcept override { return utf8_.c_str(); }

    bool operator==(const DorvError& other) const { return value_ == other.value_; }

private:
    Case value_;
    QString description_;
    std::string utf8_;
};
