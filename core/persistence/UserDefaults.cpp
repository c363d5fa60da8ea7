// SPDX-License-Identifier: MIT
#include "persistence/UserDefaults.h"

#include <QSettings>
#include <QStandardPaths>

// Keeps key-value pairs in one INI file through a QSettings object that the methods forward to.
// The typed readers, data and array, look at the type of the stored variant first and give none on
// a mismatch instead of a forced conversion. Setters change the QSettings object; sync then writes
// to the file and takes in changes made there by others.
UserDefaults::UserDefaults(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

// Defined here because unique_ptr needs the complete QSettings type to delete it, and the header
// only forward-declares it.
UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/Dorv/Dorv.conf"));
    return defaults;
}

bool UserDefaults::contains(const QString& key) const
{
    return settings_->contains(key);
}

QVariant UserDefaults::value(const QString& key, const QVariant& fallback) const
{
    return settings_->value(key, fallback);
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    settings_->setValue(key, value);
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const QVariant value = settings_->value(key);
    // A missing key gives an invalid QVariant, which matches no case and ends in the default like
    // a wrong type.
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QString: // an INI file edited by hand holds text
        return value.toString().toUtf8();
    default:
        return std::nullopt;
    }
}

void UserDefaults::setData(const QString& key, const QByteArray& data)
{
    settings_->setValue(key, data);
}

std::optional<QVariantList> UserDefaults::array(const QString& key) const
{
    const QVariant value = settings_->value(key);
    switch (value.metaType().id()) {
    case QMetaType::QVariantList:
        return value.toList();
    // QSettings can read a list of plain strings back from an INI file as a QStringList, so it is
    // accepted here and rebuilt item by item.
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& item : value.toStringList())
            list.append(item);
        return list;
    }
    default:
        return std::nullopt;
    }
}

void UserDefaults::setArray(const QString& key, const QVariantList& array)
{
    settings_->setValue(key, array);
}

void UserDefaults::sync()
{
    settings_->sync();
}
