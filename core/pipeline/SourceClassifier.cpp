// SPDX-License-Identifier: MIT
#include "pipeline/SourceClassifier.h"

#include "install/FilePath.h"
#include "pipeline/PixelBudget.h"

#include "platform/ImageSource.h"
#include "platform/TypeIdentifier.h"

#include <QUuid>

#include <filesystem>

namespace SourceClassifier {

namespace T = DorvPlatform::TypeIdentifier;

namespace {

// Builds a SourceImage for a file by opening it as an image source and mapping its type identifier
// and image count to a SourceKind. The same mapping runs twice: first inside the budget check,
// when only the type is known, and again once the source is open and can give its count. A file
// that cannot be opened still yields a result, of kind unsupported.
QString text(std::string_view identifier)
{
    return QString::fromUtf8(identifier.data(), qsizetype(identifier.size()));
}

} // namespace

const QSet<QString>& animatableTypes()
{
    static const QSet<QString> types{text(T::gif), text(T::webp), text(T::png), text(T::heic),
                                     QStringLiteral("public.heics")};
    return types;
}

SourceKind classify(const std::optional<QString>& typeIdentifier, qint64 count)
{
    if (!typeIdentifier)
        return SourceKind::unsupported;
    // A known type without a reader here is an image that cannot be
    // converted: it is listed as unsupported rather than left out.
    const std::string identifier = typeIdentifier->toStdString();
    if (!T::isKnown(identifier) || !T::isReadable(identifier))
        return SourceKind::unsupported;
    if (T::conformsTo(identifier, T::rawImage))
        return SourceKind::raw;
    if (*typeIdentifier == QStringLiteral("com.adobe.photoshop-image"))
        return SourceKind::psd;
    if (count >= 2 && animatableTypes().contains(*typeIdentifier))
        return SourceKind::animated;
    return SourceKind::still;
}

SourceImage inspect(const QUrl& url)
{
    return inspect(url, PixelBudget::forMachine());
}

SourceImage inspect(const QUrl& url, const PixelBudget& budget)
{
    const std::filesystem::path path = FilePath::fromURL(url);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const qint64 fileSize = error ? 0 : qint64(size);

    // Most kinds are inspected from their headers alone; the few whose
    // headers need the whole file are read only when it fits the budget.
    const auto fits = [&budget](std::string_view type, int64_t bytes) {
        return budget.admitsWholeRead(classify(QString::fromUtf8(type.data(), qsizetype(type.size())), 1), bytes);
    };
    const auto source = DorvPlatform::ImageSource::createWithURL(path, fits);
    if (!source)
        return SourceImage{QUuid::createUuid(), url, fileSize, SourceKind::unsupported, std::nullopt, std::nullopt, 1};

    std::optional<QString> type;
    if (source->type())
        type = QString::fromStdString(*source->type());
    // An animation too long to read is still one: decoding it then says so.
    const qint64 count = source->unreadableFrameCount().value_or(source->count());
    const SourceKind kind = classify(type, count);
    std::optional<qint64> width;
    std::optional<qint64> height;
    if (const auto properties = source->propertiesAtIndex(0)) {
        width = properties->pixelWidth;
        height = properties->pixelHeight;
    }
    const qint64 frameCount = kind == SourceKind::animated ? count : 1;
    return SourceImage{QUuid::createUuid(), url, fileSize, kind, width, height, frameCount};
}

} // namespace SourceClassifier
