// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>

class QSettings;

// A small key-value store over QSettings (INI format), the user defaults
// database of the app. Main thread only.
class UserDefaults {
public:
    // A store backed by this INI file; tests pass a temporary file.
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The user's own store (~/.config/Dorv/Dorv.conf), made once per process.
    static UserDefaults& standard();

    bool contains(const QString& key) const;
    // The value under `key`; `fallback` when there is none.
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    void setValue(const QString& key, const QVariant& value);

    // The bytes under `key`; none when missing or not bytes or text.
    std::optional<QByteArray> data(const QString& key) const;
    void setData(const QString& key, const QByteArray& data);

    // The list under `key`; none when missing or not a list.
    std::optional<QVariantList> array(const QString& key) const;
    void setArray(const QString& key, const QVariantList& array);

    // Writes pending changes to the file.
    void sync();

private:
    std::unique_ptr<QSettings> settings_;
};
