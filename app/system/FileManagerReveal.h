// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

// Shows files selected in the user's file manager: asks the desktop's
// org.freedesktop.FileManager1 service without waiting for it (a file
// manager that starts slowly must not freeze the window); when there is no
// such service, or it fails, opens each distinct folder that holds them,
// and says so when not even that could be done.
class FileManagerReveal final : public QObject {
    Q_OBJECT

public:
    static constexpr char service[] = "org.freedesktop.FileManager1";
    static constexpr char path[] = "/org/freedesktop/FileManager1";

    // Opens a folder in the desktop's file manager; false when nothing could.
    using OpenFolder = std::function<bool(const QUrl& folder)>;

    // Over the session bus.
    explicit FileManagerReveal(QObject* parent = nullptr);
    // `openFolder` empty: the desktop's URL handler.
    FileManagerReveal(QDBusConnection bus, QObject* parent, OpenFolder openFolder = {});

    // What the user is told when no file manager could show `count` files.
    static QString notShownMessage(qsizetype count);

    // Local files only; an empty list does nothing.
    void reveal(const QList<QUrl>& urls);
    // The folders that hold `urls`, each once, in the order first met.
    static QList<QUrl> folders(const QList<QUrl>& urls);

Q_SIGNALS:
    // The request has been answered or handed to the fallback.
    void finished();
    // Neither the service nor any folder's opening worked: nothing showed.
    void notShown(const QList<QUrl>& urls);

private:
    void openFolders(const QList<QUrl>& urls);

    QDBusConnection bus_;
    OpenFolder openFolder_;
};
