// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QUrl>

// Shows files selected in the user's file manager: asks the desktop's
// org.freedesktop.FileManager1 service without waiting for it (a file
// manager that starts slowly must not freeze the window); when there is no
// such service, or it fails, opens each distinct folder that holds them.
class FileManagerReveal final : public QObject {
    Q_OBJECT

public:
    static constexpr char service[] = "org.freedesktop.FileManager1";
    static constexpr char path[] = "/org/freedesktop/FileManager1";

    // Over the session bus.
    explicit FileManagerReveal(QObject* parent = nullptr);
    FileManagerReveal(QDBusConnection bus, QObject* parent);

    // Local files only; an empty list does nothing.
    void reveal(const QList<QUrl>& urls);
    // The folders that hold `urls`, each once, in the order first met.
    static QList<QUrl> folders(const QList<QUrl>& urls);

Q_SIGNALS:
    // The request has been answered or handed to the fallback.
    void finished();

private:
    void openFolders(const QList<QUrl>& urls);

    QDBusConnection bus_;
};
