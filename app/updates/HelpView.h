// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QTabWidget>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

// The content of the help window: "Using Dorv", "Privacy" and "Support"
// tabs, the support link and the diagnostics the user can review and copy.
// Made anew each time the window opens: the copied state lives with it.
class HelpView final : public QTabWidget {
    Q_OBJECT

public:
    // The window that hosts the view.
    static const QString windowTitle;
    static constexpr QSize defaultWindowSize{620, 650};
    static const QString copyTitle;
    static const QString copiedTitle;
    static const QString emailLinkTitle;

    // What the diagnostics say, as read from the build and the machine.
    struct Diagnostics {
        // Empty: "unknown".
        QString version;
        QString build;
        QString operatingSystem;
        QString architecture;
        quint64 memoryBytes = 0;

        static Diagnostics current();
        bool operator==(const Diagnostics&) const = default;
    };

    struct Environment {
        // Read each time the text is needed.
        std::function<Diagnostics()> diagnostics = &Diagnostics::current;
        // One "@", no blank or URL-special character.
        QString supportEmail;

        // The machine's diagnostics and the build's support address.
        static Environment current();
    };

    // The help window's whole content: a new view with the platform's
    // padding around it. Made each time the window opens.
    static std::unique_ptr<QWidget> makeWindowContent(Environment environment = Environment::current());

    // As the app shows it: over Environment::current().
    explicit HelpView(QWidget* parent = nullptr);
    explicit HelpView(Environment environment, QWidget* parent = nullptr);

    // Three lines joined by line feeds, no line feed at the end:
    // "Dorv {version} ({build})", the operating system, "{architecture},
    // {whole GiB} GB memory".
    static QString diagnosticsText(const Diagnostics& diagnostics);
    QString diagnosticsText() const;
    // Replaces everything on the clipboard with the diagnostics text alone,
    // then keeps "Diagnostics Copied" on the button for the view's life.
    void copyDiagnostics();
    bool copiedDiagnostics() const { return copiedDiagnostics_; }
    // The "mailto:" address of the support link.
    QUrl supportURL() const;

    // A title over a selectable plain-text body; the title reads as a
    // heading to assistive technologies.
    static QWidget* section(const QString& title, const QString& body);

    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* emailLink() const { return emailLink_; }
    QLabel* diagnosticsLabel() const { return diagnosticsLabel_; }

private:
    QWidget* usingPage() const;
    QWidget* privacyPage() const;
    QWidget* supportPage();

    Environment environment_;
    bool copiedDiagnostics_ = false;
    QPushButton* copyButton_ = nullptr;
    QPushButton* emailLink_ = nullptr;
    QLabel* diagnosticsLabel_ = nullptr;
};
