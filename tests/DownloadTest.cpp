#include "playlist/Download.h"
#include "HttpTestProxy.h"
#include "HttpTestServer.h"
#include "QtPrinters.h"
#include "playlist/Errors.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>

namespace dorvane::testing {
namespace {

using namespace std::chrono_literals;

QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(DORVANE_TEST_DATA "/web/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct Outcome {
    Download::Status status = Download::Status::Running;
    QByteArray bytes;
    QString failure;
    QString message;
    QList<std::pair<qint64, qint64>> progress;
    std::chrono::milliseconds took{};
};

// A body as a sink takes it: the size it was told and the pieces.
struct Pieces final : BodySink {
    void begin(qint64 size) override { sizes << size; }
    void write(QByteArrayView piece) override {
        if (piece.isEmpty())
            ++empty;
        bytes += piece;
    }
    QList<qint64> sizes;
    QByteArray bytes;
    int empty = 0;
};

// Runs one download to its end (or 20 s), into `sink` when one is given.
Outcome fetch(const QUrl& url, const DownloadLimits& limits = {}, BodySink* sink = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    Download download(url, sink, limits);
    Outcome outcome;
    QObject::connect(&download, &Download::progress, [&](qint64 received, qint64 total) {
        outcome.progress << std::pair(received, total);
    });
    QEventLoop loop;
    QObject::connect(&download, &Download::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20s, &loop, &QEventLoop::quit);
    loop.exec();
    outcome.status = download.status();
    outcome.bytes = download.takeBytes();
    outcome.failure = download.failure();
    outcome.message = download.errorMessage();
    outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return outcome;
}

class DownloadTest : public ::testing::Test {
protected:
    HttpTestServer server;
    const QByteArray playlist = fixture("playlist.m3u");
};

TEST_F(DownloadTest, BodiesArriveWhateverTheWayTheyAreSent) {
    HttpResponse chunked{200, "OK", {}, playlist.repeated(500), HttpResponse::Send::Chunked};
    server.route("/plain", {200, "OK", {}, playlist});
    server.route("/chunked", chunked);
    server.route("/gzip", {200, "OK", {"Content-Encoding: gzip"}, fixture("playlist.m3u.gz")});
    // HTTP's "deflate" is a zlib stream: qCompress's without its length.
    server.route("/deflate",
                 {200, "OK", {"Content-Encoding: deflate"}, qCompress(playlist).mid(4)});
    server.route("/r1", HttpResponse::redirect("/r2", 301));
    server.route("/r2", HttpResponse::redirect(server.base().toUtf8() + "/r3", 307));
    server.route("/r3", HttpResponse::redirect("plain"));

    const struct {
        const char* path;
        QByteArray body;
    } cases[] = {
        {"/plain", playlist},   {"/chunked", chunked.body}, {"/gzip", playlist},
        {"/deflate", playlist}, {"/r1", playlist}, // three redirects: absolute, relative and by
                                                   // path
    };
    for (const auto& c : cases) {
        const Outcome got = fetch(server.url(QLatin1String(c.path)));
        EXPECT_EQ(got.status, Download::Status::Succeeded)
            << c.path << ": " << got.message.toStdString();
        EXPECT_EQ(got.bytes, c.body) << c.path;
        ASSERT_FALSE(got.progress.isEmpty()) << c.path;
        EXPECT_EQ(got.progress.last().first, c.body.size()) << c.path;

        // The same handed to a sink as it comes, once the redirects are
        // followed; its size only when the body says it unpacked.
        Pieces pieces;
        const Outcome streamed = fetch(server.url(QLatin1String(c.path)), {}, &pieces);
        EXPECT_EQ(streamed.status, Download::Status::Succeeded) << c.path;
        EXPECT_TRUE(streamed.bytes.isEmpty()) << c.path;
        EXPECT_EQ(pieces.bytes, c.body) << c.path;
        EXPECT_EQ(pieces.empty, 0) << c.path;
        const bool known = QByteArrayView(c.path) == "/plain" || QByteArrayView(c.path) == "/r1";
        EXPECT_EQ(pieces.sizes, QList<qint64>{known ? c.body.size() : -1}) << c.path;
        EXPECT_EQ(streamed.progress.last().first, c.body.size()) << c.path;
    }

    const QList<QByteArray> requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_TRUE(requests.first().contains("\r\nUser-Agent: Dorvane/")) << requests.first().data();
    EXPECT_TRUE(requests.first().contains("gzip")) << requests.first().data();
}

TEST_F(DownloadTest, ProgressKnowsTheTotalOnlyForAnUnpackedBody) {
    server.route("/plain", {200, "OK", {}, playlist});
    server.route("/gzip", {200, "OK", {"Content-Encoding: gzip"}, fixture("playlist.m3u.gz")});
    EXPECT_EQ(fetch(server.url("/plain")).progress.last(),
              std::pair(playlist.size(), playlist.size()));
    EXPECT_EQ(fetch(server.url("/gzip")).progress.last(), std::pair(playlist.size(), qint64(-1)));
}

// Every failure names its reason, and the message never shows a secret of
// the address, whichever part of the program made the text.
TEST_F(DownloadTest, FailuresSayWhyAndHideTheSecrets) {
    DownloadLimits small;
    small.maxBytes = 100 * 1024;
    DownloadLimits impatient;
    impatient.stallTimeout = 300ms;

    server.route("/missing", {404, "Not Found", {}, "<html>gone</html>"});
    server.route("/broken", {500, "Internal Server Error", {}, "oops"});
    server.route("/loop", HttpResponse::redirect("/loop?pass=again"));
    // Headers, ten bytes of a hundred, then silence.
    server.route("/stall", {200, "OK", {}, playlist.left(100), HttpResponse::Send::StallAfter, 10});
    // Refused on its Content-Length alone: no byte of it comes.
    server.route("/huge", {200, "OK", {}, {}, HttpResponse::Send::StallAfter, 0, 200 * 1024});
    // A body cut short is no playlist: part of one would load as if whole.
    server.route("/cut", {200, "OK", {}, playlist, HttpResponse::Send::CutAfter, 50});
    server.route("/growing",
                 {200, "OK", {}, QByteArray(300 * 1024, 'x'), HttpResponse::Send::Chunked});

    const QString secrets = QStringLiteral("?username=me&password=s3cret&token=t0ken");
    const QString refused = QStringLiteral("http://me:s3cret@127.0.0.1:%1/list").arg(unusedPort());
    const struct {
        QUrl url;
        DownloadLimits limits;
        const char* failure;
    } cases[] = {
        {server.url("/missing" + secrets), {}, "404 Not Found"},
        {server.url("/broken" + secrets), {}, "500 Internal Server Error"},
        {server.url("/loop" + secrets), {}, "Too many redirects"},
        {server.url("/stall" + secrets), impatient, "Timed out"},
        {server.url("/huge" + secrets), small, "File too large"},
        {server.url("/growing" + secrets), small, "File too large"},
        {server.url("/cut" + secrets), {}, "Connection closed"},
        {QUrl(refused + secrets), {}, "Connection refused"},
    };
    for (const auto& c : cases) {
        QUrl url = c.url;
        url.setUserInfo(QStringLiteral("me:s3cret"));
        const Outcome got = fetch(url, c.limits);
        EXPECT_EQ(got.status, Download::Status::Failed) << url.toString().toStdString();
        EXPECT_EQ(got.failure, QLatin1String(c.failure)) << url.toString().toStdString();
        EXPECT_TRUE(
            got.message.startsWith(QStringLiteral("Cannot open URL \"http://me:***@127.0.0.1:")))
            << got.message.toStdString();
        EXPECT_TRUE(got.message.contains(u"?username=me&password=***&token=***\". "))
            << got.message.toStdString();
        EXPECT_FALSE(got.message.contains(u"s3cret") || got.message.contains(u"t0ken"))
            << got.message.toStdString();
        EXPECT_LT(got.took, 10s) << url.toString().toStdString();
    }
}

// Replies no well-behaved server sends. The server's own words never reach
// the message (they may be escape sequences for the terminal, or the
// request line echoed with its secrets); a reply whose length or place to go
// is in doubt fails at once; bytes of the head count as bytes.
TEST_F(DownloadTest, HostileRepliesFailPlainlyAndSlowHeadsDoNotStall) {
    using Send = HttpResponse::Send;
    DownloadLimits patient;
    patient.stallTimeout = 400ms;
    const QByteArray ok = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    const struct {
        const char* path;
        HttpResponse reply;
        DownloadLimits limits;
        const char* failure; // nullptr: the body arrives
    } cases[] = {
        {"/escapes",
         HttpResponse::raw("HTTP/1.1 500 \x1b[2J\x1b]0;pwned\aOops\r\nContent-Length: 0\r\n\r\n"),
         {},
         "500 Internal Server Error"},
        {"/echo",
         HttpResponse::raw(
             "HTTP/1.1 403 GET /echo?token=SECRET HTTP/1.1\r\nContent-Length: 0\r\n\r\n"),
         {},
         "403 Forbidden"},
        {"/odd", HttpResponse::raw("HTTP/1.1 599 SECRET\r\nContent-Length: 0\r\n\r\n"), {}, "599"},
        {"/nowhere",
         HttpResponse::raw("HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"),
         {},
         "Redirect (302) without a location"},
        {"/empty-location",
         HttpResponse::raw("HTTP/1.1 301 Moved\r\nLocation: \r\nContent-Length: 0\r\n\r\n"),
         {},
         "Redirect (301) without a location"},
        {"/negative",
         HttpResponse::raw(ok + "Content-Length: -5\r\n\r\n#EXTM3U\n"),
         {},
         "Invalid Content-Length"},
        {"/words",
         HttpResponse::raw(ok + "Content-Length: 8 bytes\r\n\r\n#EXTM3U\n"),
         {},
         "Invalid Content-Length"},
        {"/conflict",
         HttpResponse::raw(ok + "Content-Length: 5\r\nContent-Length: 8\r\n\r\n#EXTM3U\n"),
         {},
         "Conflicting Content-Length headers"},
        {"/same-twice",
         HttpResponse::raw(ok + "Content-Length: 8\r\nContent-Length: 8\r\n\r\n#EXTM3U\n"),
         {},
         nullptr},
        // About 1.8 s for the whole, a byte every 40 ms.
        {"/slow-head", HttpResponse::raw(ok + "Content-Length: 8\r\n\r\n#EXTM3U\n", Send::Drip, 40),
         patient, nullptr},
        // A head before the real one; chunks whose size is no number; a head
        // without end.
        {"/continue",
         HttpResponse::raw("HTTP/1.1 100 Continue\r\n\r\n" + ok +
                           "Content-Length: 8\r\n\r\n#EXTM3U\n"),
         {},
         nullptr},
        {"/bad-chunk",
         HttpResponse::raw(ok + "Transfer-Encoding: chunked\r\n\r\n-8\r\n#EXTM3U\n\r\n0\r\n\r\n"),
         {},
         "Invalid chunked body"},
        {"/endless-head",
         HttpResponse::raw(ok + "X-Filler: " + QByteArray(100 * 1024, 'x') + "\r\n\r\n#EXTM3U\n"),
         {},
         "The reply's head is too large"},
        {"/not-gzip",
         HttpResponse::raw(ok + "Content-Encoding: gzip\r\nContent-Length: 8\r\n\r\n#EXTM3U\n"),
         {},
         "Decompression failed: incorrect header check"},
        {"/cut-gzip",
         HttpResponse::raw(ok + "Content-Encoding: gzip\r\n\r\n" +
                           fixture("playlist.m3u.gz").first(40)),
         {},
         "Decompression failed: the packed body ends early"},
    };
    for (const auto& c : cases) {
        server.route(c.path, c.reply);
        const Outcome got =
            fetch(server.url(QLatin1String(c.path) + QStringLiteral("?token=SECRET")), c.limits);
        if (!c.failure) {
            EXPECT_EQ(got.status, Download::Status::Succeeded)
                << c.path << ": " << got.message.toStdString();
            EXPECT_EQ(got.bytes, "#EXTM3U\n") << c.path;
            continue;
        }
        EXPECT_EQ(got.status, Download::Status::Failed) << c.path;
        EXPECT_TRUE(got.failure.startsWith(QLatin1String(c.failure)))
            << c.path << ": " << got.failure.toStdString();
        EXPECT_FALSE(got.failure.endsWith(u": ")) << c.path << ": a reason without its words";
        EXPECT_FALSE(got.message.contains(u"SECRET") || got.message.contains(u"pwned") ||
                     got.message.contains(u'\x1b'))
            << c.path << ": " << got.message.toStdString();
    }
    // A redirect that leads nowhere is not asked again.
    const QList<QByteArray> requests = server.requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const QByteArray& head) { return head.startsWith("GET /nowhere"); }),
              1);
}

// A failed download lets go of its connection: a 404 or too large a body
// is not read to its end, and a stalled one is not left hanging.
TEST_F(DownloadTest, AFailureClosesTheConnection) {
    DownloadLimits small;
    small.maxBytes = 100 * 1024;
    DownloadLimits impatient;
    impatient.stallTimeout = 300ms;
    const QByteArray big(1024 * 1024, 'x');
    server.route("/missing", {404, "Not Found", {}, big, HttpResponse::Send::StallAfter, 10});
    server.route("/stall", {200, "OK", {}, playlist, HttpResponse::Send::StallAfter, 10});
    server.route("/huge", {200, "OK", {}, big, HttpResponse::Send::StallAfter, 200 * 1024});
    const struct {
        const char* path;
        DownloadLimits limits;
    } cases[] = {{"/missing", {}}, {"/stall", impatient}, {"/huge", small}};
    int closed = 0;
    for (const auto& c : cases) {
        Download download(server.url(QLatin1String(c.path)), c.limits);
        QEventLoop loop;
        QObject::connect(&download, &Download::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10s, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(download.status(), Download::Status::Failed) << c.path;
        // The download itself stays: its reply must go all the same.
        ++closed;
        for (int waited = 0; server.closedConnections() < closed && waited < 5000; waited += 10) {
            QEventLoop pause;
            QTimer::singleShot(10ms, &pause, &QEventLoop::quit);
            pause.exec();
        }
        EXPECT_EQ(server.closedConnections(), closed) << c.path;
    }
}

// What a sink throws, in begin() or in write(), ends the download: its
// message is the download's, the connection is let go of, and downloadInto
// throws it again as it was.
TEST_F(DownloadTest, WhatTheSinkThrowsEndsTheDownload) {
    struct Refusing final : BodySink {
        bool atBegin = false;
        int writes = 0;
        void begin(qint64) override {
            if (atBegin)
                throw EFOpenError(QStringLiteral("Refused at once"));
        }
        void write(QByteArrayView) override {
            ++writes;
            throw EReadError(QStringLiteral("Refused"));
        }
    };
    server.route(
        "/big",
        {200, "OK", {}, QByteArray(1024 * 1024, 'x'), HttpResponse::Send::StallAfter, 512 * 1024});
    int closed = 0;
    for (const bool atBegin : {false, true}) {
        Refusing sink;
        sink.atBegin = atBegin;
        const Outcome got = fetch(server.url("/big"), {}, &sink);
        EXPECT_EQ(got.status, Download::Status::Failed);
        EXPECT_EQ(got.message,
                  atBegin ? QStringLiteral("Refused at once") : QStringLiteral("Refused"));
        EXPECT_EQ(sink.writes, atBegin ? 0 : 1);
        ++closed;
        for (int waited = 0; server.closedConnections() < closed && waited < 5000; waited += 10) {
            QEventLoop pause;
            QTimer::singleShot(10ms, &pause, &QEventLoop::quit);
            pause.exec();
        }
        EXPECT_EQ(server.closedConnections(), closed);
    }

    Refusing sink;
    EXPECT_THROW(downloadInto(server.url("/big"), {}, sink), EReadError);
    server.route("/none", {404, "Not Found", {}, "gone"});
    Pieces pieces;
    EXPECT_THROW(downloadInto(server.url("/none"), {}, pieces), EFOpenError);
    EXPECT_TRUE(pieces.sizes.isEmpty()); // no body of a failure is handed on
    EXPECT_TRUE(pieces.bytes.isEmpty());
}

TEST(Download, OtherSchemesFailWithoutTouchingTheSystem) {
    QTemporaryDir dir;
    QFile file(dir.filePath("list.m3u"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#EXTM3U\n");
    file.close();
    for (const QUrl& url : {QUrl::fromLocalFile(file.fileName()), QUrl("data:,%23EXTM3U")}) {
        const Outcome got = fetch(url);
        EXPECT_EQ(got.status, Download::Status::Failed) << url.toString().toStdString();
        EXPECT_TRUE(got.bytes.isEmpty());
    }
}

TEST_F(DownloadTest, SizeLimitIsNotHitByABodyOfExactlyThatSize) {
    DownloadLimits exact;
    exact.maxBytes = playlist.size() * 3;
    server.route("/exact", {200, "OK", {}, playlist.repeated(3), HttpResponse::Send::Chunked});
    EXPECT_EQ(fetch(server.url("/exact"), exact).status, Download::Status::Succeeded);
}

TEST(DownloadWhole, ThrowsTheMessageOnFailure) {
    HttpTestServer server;
    server.route("/list", {200, "OK", {}, "#EXTM3U\n"});
    EXPECT_EQ(downloadWhole(server.url("/list"), {}), "#EXTM3U\n");
    try {
        downloadWhole(server.url("/none?key=k3y"), {});
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open URL \"%1/none?key=***\". 404 Not Found")
                                   .arg(server.base()));
    }
}

// Certificates are checked against the system's authorities; one that no
// authority signed is refused, and once the test trusts it, a redirect from
// its https to http is refused still.
class TlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS library";
        tls = selfSignedServerConfiguration(dir);
        if (!tls)
            GTEST_SKIP() << "the openssl command could not make a certificate";
        server.emplace(tls);
    }
    void TearDown() override { CurlTransfer::setExtraAuthorities({}); }

    void trust() { CurlTransfer::setExtraAuthorities(tls->localCertificate().toPem()); }

    QTemporaryDir dir;
    std::optional<QSslConfiguration> tls;
    std::optional<HttpTestServer> server;
};

TEST_F(TlsTest, SelfSignedCertificateIsRefused) {
    server->route("/list", {200, "OK", {}, "#EXTM3U\n"});
    const Outcome got = fetch(server->url("/list?token=abc"));
    EXPECT_EQ(got.status, Download::Status::Failed);
    EXPECT_TRUE(got.failure.contains(u"certificate", Qt::CaseInsensitive))
        << got.failure.toStdString();
    EXPECT_FALSE(got.message.contains(u"abc")) << got.message.toStdString();
}

TEST_F(TlsTest, RedirectFromHttpsToHttpIsRefused) {
    trust();
    HttpTestServer plain;
    plain.route("/list", {200, "OK", {}, "#EXTM3U\n"});
    server->route("/list", {200, "OK", {}, "#EXTM3U\n"});
    server->route("/down", HttpResponse::redirect(plain.base().toUtf8() + "/list"));
    server->route("/up", HttpResponse::redirect("/list"));

    EXPECT_EQ(fetch(server->url("/list")).bytes, "#EXTM3U\n"); // trusted now
    EXPECT_EQ(fetch(server->url("/up")).bytes, "#EXTM3U\n");
    const Outcome down = fetch(server->url("/down"));
    EXPECT_EQ(down.status, Download::Status::Failed);
    EXPECT_EQ(down.failure, "Refused to follow a redirect from https to http");
    EXPECT_TRUE(plain.requests().isEmpty());
}

// The proxy variables curl reads, set for one case and cleared after it.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QList<std::pair<const char*, QString>>& values) {
        clear();
        for (const auto& [name, value] : values)
            qputenv(name, value.toUtf8());
    }
    ~ProxyEnvironment() { clear(); }

private:
    static void clear() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(name);
    }
};

// Proxies as curl finds them: http_proxy for http (never HTTP_PROXY, which a
// web server's CGI sets from a request's header), https_proxy or
// HTTPS_PROXY for https (through CONNECT), ALL_PROXY for both, no_proxy
// naming the hosts reached directly. The chooser (the window's: the
// system's settings) only where the environment names none, and no_proxy
// holds for its proxy too.
TEST_F(TlsTest, DownloadsGoThroughTheProxyAsCurlFindsIt) {
    trust();
    HttpTestServer plain;
    HttpTestProxy proxy;
    plain.route("/list", {200, "OK", {}, "#EXTM3U\n"});
    server->route("/list", {200, "OK", {}, "#EXTM3U\n"});
    const QString via = proxy.address();
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(unusedPort());
    const struct {
        bool https;
        QList<std::pair<const char*, QString>> environment;
        QString chosen; // the chooser's proxy; empty: no chooser
        bool proxied;
    } cases[] = {
        {false, {{"http_proxy", via}}, {}, true},
        {false, {{"HTTP_PROXY", via}}, {}, false},
        {false, {{"ALL_PROXY", via}}, {}, true},
        {false, {{"http_proxy", via}, {"no_proxy", "localhost,127.0.0.1"}}, {}, false},
        {true, {{"https_proxy", via}}, {}, true},
        {true, {{"HTTPS_PROXY", via}}, {}, true},
        {true, {{"http_proxy", via}}, {}, false},
        {true, {{"ALL_PROXY", via}, {"no_proxy", "127.0.0.1"}}, {}, false},
        {false, {}, via, true},
        {true, {}, via, true},
        {false, {{"http_proxy", via}}, dead, true},
        {false, {{"no_proxy", "127.0.0.1"}}, via, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        ProxyEnvironment environment(c.environment);
        if (!c.chosen.isEmpty())
            CurlTransfer::setProxyChooser([&c](const QUrl&) { return c.chosen; });
        const qsizetype before = proxy.requests().size();
        const QUrl url = (c.https ? *server : plain).url("/list?token=abc");
        const Outcome got = fetch(url);
        CurlTransfer::setProxyChooser({});
        EXPECT_EQ(got.bytes, "#EXTM3U\n") << index << ": " << got.message.toStdString();
        const QList<QByteArray> seen = proxy.requests().mid(before);
        if (!c.proxied)
            EXPECT_TRUE(seen.isEmpty()) << index;
        else if (c.https)
            EXPECT_EQ(seen, QList<QByteArray>{"CONNECT 127.0.0.1:" +
                                              QByteArray::number(url.port()) + " HTTP/1.1"})
                << index;
        else
            EXPECT_EQ(seen, QList<QByteArray>{"GET " + url.toEncoded() + " HTTP/1.1"}) << index;
        ++index;
    }

    // A tunnel the proxy refuses (this one reaches 127.0.0.1 only; the name
    // is never looked up here): its status, by number, in the message.
    ProxyEnvironment environment({{"https_proxy", via}});
    const Outcome refused = fetch(QUrl("https://me:s3cret@refused.invalid/list"));
    EXPECT_EQ(refused.failure, "The proxy refused the connection (403 Forbidden)");
    EXPECT_EQ(refused.message,
              "Cannot open URL \"https://me:***@refused.invalid/list\". " + refused.failure);
}

} // namespace
} // namespace dorvane::testing
