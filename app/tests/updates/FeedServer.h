// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDesktopServices>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <utility>

namespace dorvtest {

// A file that cannot be opened gives an empty array, which then shows up as a null certificate or
// key and not as an error here.
inline QByteArray readFixture(const char* name)
{
    QFile file(QStringLiteral(DORV_TEST_FIXTURES "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The committed self-signed certificate for localhost and 127.0.0.1.
inline QSslCertificate fixtureCertificate()
{
    return QSslCertificate(readFixture("update-server-cert.pem"), QSsl::Pem);
}

// A client configuration that trusts the fixture and nothing else.
inline QSslConfiguration trustingFixture()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the list of authorities instead of adding to it, so certificates that the system
    // would accept are refused.
    tls.setCaCertificates({fixtureCertificate()});
    return tls;
}

// An https server on the loopback interface that answers every request as
// its handler says.
class FeedServer final : public QObject {
    Q_OBJECT

public:
    // What a handler returns for one request. The defaults make a plain 200 answer with an empty
    // body and its length stated.
    struct Response {
        enum class Kind {
            answer,
            // Accepts the request and never answers.
            silent,
            // Sends the head, then one byte of body every 50 ms.
            drip,
        };
        Kind kind = Kind::answer;
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // When false the length is left out, and the client learns where the body ends only from
        // the connection closing.
        bool contentLength = true;
    };

    static Response of(Response::Kind kind) { return Response{kind, 200, {}, {}, true}; }
    static Response json(const QByteArray& body) { return Response{Response::Kind::answer, 200, body, {}, true}; }
    // Builds the JSON by joining strings without escaping, so a quote in either argument would end
    // its value early.
    static Response feed(const char* version, const char* page = "https://dorv.invalid/download")
    {
        return json(QByteArray("{\"version\": \"") + version + "\", \"downloadPage\": \"" + page + "\"}");
    }

    // The handler is called on this object's thread for each request head, with the path only.
    explicit FeedServer(std::function<Response(const QByteArray& path)> handler) : handler_(std::move(handler))
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(fixtureCertificate());
        tls.setPrivateKey(QSslKey(readFixture("update-server-key.pem"), QSsl::Rsa, QSsl::Pem));
        // The server asks its clients for no certificate; the clients check the server's.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(tls);
        // newConnection may come before the TLS handshake is done, whereas this signal comes once
        // a socket has been queued and can be fetched.
        connect(&server_, &QTcpServer::pendingConnectionAvailable, this, &FeedServer::accept);
        // Port 0 lets the system pick a free one, so servers can run side by side. A failure to
        // listen shows only through isListening().
        server_.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return server_.isListening(); }
    QUrl url(const QString& path = QStringLiteral("/feed")) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    quint16 port() const { return server_.serverPort(); }

    // The head of every request received, in order.
    QList<QByteArray> requests;

private:
    void accept()
    {
        // Takes the queue down to empty, as several connections may be waiting by the time this
        // runs.
        while (QTcpSocket* next = server_.nextPendingConnection()) {
            // The cast holds because a QSslServer queues QSslSocket objects under the base type.
            auto* socket = static_cast<QSslSocket*>(next);
            socket->setParent(this);
            connect(socket, &QSslSocket::readyRead, this, [this, socket] { read(socket); });
            // The buffer is dropped along with the socket, since a later socket could get the same
            // address as its key. Deletion is put off because the socket is still sending this
            // signal.
            connect(socket, &QSslSocket::disconnected, this, [this, socket] {
                buffers_.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void read(QSslSocket* socket)
    {
        // A head may arrive in several pieces, so bytes gather per socket until the empty line
        // that ends it turns up.
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        // The 4 is the length of the end mark itself; whatever follows it stays in the buffer.
        buffer.remove(0, end + 4);
        requests.append(head);
        // From "GET /feed HTTP/1.1" the second word, /feed, is taken. A line with no second word
        // gives an empty path and not an error.
        const QByteArray path = head.left(head.indexOf("\r\n")).split(' ').value(1);
        respond(socket, handler_(path));
    }

    void respond(QSslSocket* socket, const Response& response)
    {
        // The connection stays open, so the client has to give up by itself.
        if (response.kind == Response::Kind::silent)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        if (response.kind == Response::Kind::drip) {
            // The head promises 1000 bytes, which at one every 50 ms would take 50 seconds. The
            // client keeps receiving data, yet the answer is not complete before then.
            socket->write(head + "Content-Length: 1000\r\nConnection: close\r\n\r\n");
            // Being the socket's child, the timer ends with it and does not write to a deleted
            // socket.
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            timer->start(50);
            return;
        }
        if (response.contentLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        socket->write(head + "Connection: close\r\n\r\n" + response.body);
        // Closes only after the bytes already written have gone out, so the body is not cut off.
        socket->disconnectFromHost();
    }

    std::function<Response(const QByteArray&)> handler_;
    QSslServer server_;
    QHash<QSslSocket*, QByteArray> buffers_;
};

// Catches the URLs the program asks the desktop to open, for one scheme,
// while it lives.
class OpenedURLs final : public QObject {
    Q_OBJECT

public:
    explicit OpenedURLs(const QString& scheme) : scheme_(scheme)
    {
        // The slot is found by its name at run time, so renaming open() without changing this
        // string would still compile but catch nothing.
        QDesktopServices::setUrlHandler(scheme_, this, "open");
    }
    ~OpenedURLs() override { QDesktopServices::unsetUrlHandler(scheme_); }

    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }

private:
    // Kept so that the destructor unregisters the same scheme that the constructor took over.
    QString scheme_;
};

} // namespace dorvtest
