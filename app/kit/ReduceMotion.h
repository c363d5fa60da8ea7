// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

// Whether the user asked for reduced motion: DORV_REDUCE_MOTION ("1" on,
// "0" off) when set, else the desktop's animation setting read through the
// settings portal (asynchronously, followed on change), else off. One per
// process, owned by the application; views read it and follow `changed`.
class ReduceMotion final : public QObject {
    Q_OBJECT

public:
    static constexpr char environmentVariable[] = "DORV_REDUCE_MOTION";

    // As the app runs: the environment, else the desktop portal.
    explicit ReduceMotion(QObject* parent = nullptr);
    // A fixed setting that follows nothing.
    ReduceMotion(bool on, QObject* parent);

    bool isOn() const { return on_; }
    // Notifies only on a change.
    void setOn(bool on);

    // The environment's answer, if it gives one.
    static std::optional<bool> fromEnvironment();

Q_SIGNALS:
    void changed(bool on);

private Q_SLOTS:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void followPortal();

    bool on_ = false;
};
