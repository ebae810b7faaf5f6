// dorvane-convert with an address for INPUT, against a server of the test's
// own on 127.0.0.1 (on a thread of its own: the test waits for the program).
#include "ConvertRunner.h"
#include "HttpTestProxy.h"
#include "HttpTestServer.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace dorvane::testing {
namespace {

using namespace Qt::StringLiterals;

const QString kData = QStringLiteral(DORVANE_TEST_DATA);

// A download is read exactly as the same bytes on standard input are: UTF-8
// (with or without its mark), the code page, packed or not.
TEST(CliWeb, ConvertsWhatItDownloadsAsStandardInput) {
    HttpTestServer server;
    const QByteArray utf8 = readFile(kData + "/web/playlist.m3u");
    const QByteArray cp1251 = readFile(kData + "/files/cyrillic-1251.m3u");
    server.route("/utf8.m3u", {200, "OK", {}, utf8});
    server.route("/marked.m3u",
                 {200, "OK", {}, "\xEF\xBB\xBF" + utf8, HttpResponse::Send::Chunked});
    server.route("/cp1251.m3u", {200, "OK", {}, cp1251});
    server.route("/packed.m3u",
                 {200, "OK", {"Content-Encoding: gzip"}, readFile(kData + "/web/playlist.m3u.gz")});
    const struct {
        const char* path;
        QByteArray bytes;
        QStringList options;
    } cases[] = {
        {"/utf8.m3u", utf8, {"--to", "pls"}},
        {"/marked.m3u", "\xEF\xBB\xBF" + utf8, {"--to", "webtv"}},
        {"/cp1251.m3u", cp1251, {"--to", "pls", "--codepage", "1251"}},
        {"/packed.m3u", utf8, {"--to", "wmp", "--ansi", "--codepage", "1251"}},
    };
    for (const auto& c : cases) {
        const ConvertRun expected = runConvert(c.options, c.bytes);
        ASSERT_EQ(expected.exitCode, 0) << expected.err.data();
        const ConvertRun run = runConvert(c.options + QStringList{server.url(c.path).toString()});
        EXPECT_EQ(run.exitCode, 0) << c.path << ": " << run.err.data();
        EXPECT_EQ(run.out, expected.out) << c.path;
        // Standard error is no terminal here: the summary, no progress line.
        EXPECT_EQ(run.err, expected.err) << c.path;
    }
}

// The program finds its proxy as the curl command does (here http_proxy;
// the other variables are the download's tests').
TEST(CliWeb, DownloadsThroughTheProxyTheEnvironmentNames) {
    HttpTestServer server;
    HttpTestProxy proxy;
    server.route("/list.m3u", {200, "OK", {}, readFile(kData + "/web/playlist.m3u")});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("http_proxy", proxy.address());
    const QUrl url = server.url("/list.m3u?password=s3cret");
    const ConvertRun run = runConvert({"--to", "pls", url.toString()}, {}, environment);
    EXPECT_EQ(run.exitCode, 0) << run.err.data();
    EXPECT_EQ(run.err, "dorvane-convert: 3 channels, 3 entries, pls\n");
    EXPECT_EQ(proxy.requests(), QList<QByteArray>{"GET " + url.toEncoded() + " HTTP/1.1"});
}

// An Enigma2 bouquet is named after the address, as after a file's name.
TEST(CliWeb, ABouquetIsNamedAfterTheAddress) {
    HttpTestServer server;
    const QByteArray playlist = readFile(kData + "/web/playlist.m3u");
    server.route("/lists/russia.m3u", {200, "OK", {}, playlist});
    server.route("/", {200, "OK", {}, playlist});
    const struct {
        const char* rest;
        QByteArray header;
    } cases[] = {
        {"/lists/russia.m3u?username=me&password=s3cret", "#NAME russia\n"},
        {"/", "#NAME Dorvane\n"},
    };
    for (const auto& c : cases) {
        const ConvertRun run =
            runConvert({"--to", "enigma2", server.url(QLatin1String(c.rest)).toString()});
        EXPECT_EQ(run.exitCode, 0) << run.err.data();
        EXPECT_TRUE(run.out.startsWith(c.header)) << run.out.left(40).data();
    }
}

TEST(CliWeb, FailuresExitWithOneAndWriteNothing) {
    HttpTestServer server;
    server.route("/missing", {404, "Not Found", {}, "gone"});
    server.route("/stall",
                 {200, "OK", {}, QByteArray(100, 'x'), HttpResponse::Send::StallAfter, 10});
    server.route("/nowhere", HttpResponse::raw("HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"));
    server.route("/escapes", HttpResponse::raw("HTTP/1.1 500 \x1b[2J\x1b]0;pwned\aOops\r\n"
                                               "Content-Length: 0\r\n\r\n"));
    QTemporaryDir dir;
    const QString output = dir.filePath("out.pls");
    const QString secrets = QStringLiteral("?user=me&pass=s3cret");
    const QString refused = QStringLiteral("http://127.0.0.1:%1/list").arg(unusedPort());
    const QString base = server.base();

    const struct {
        QString address;
        QStringList options;
        QString message;
    } cases[] = {
        {base + "/missing" + secrets,
         {},
         "Cannot open URL \"" + base + "/missing?user=me&pass=***\". 404 Not Found"},
        {base + "/stall" + secrets,
         {"--timeout", "1"},
         "Cannot open URL \"" + base + "/stall?user=me&pass=***\". Timed out"},
        {base + "/nowhere" + secrets,
         {},
         "Cannot open URL \"" + base +
             "/nowhere?user=me&pass=***\". Redirect (302) without a "
             "location"},
        {base + "/escapes",
         {},
         "Cannot open URL \"" + base + "/escapes\". 500 Internal Server Error"},
        // A password with a "/": the address cannot be parsed, and shows none of it.
        {"http://me:pa/ss@127.0.0.1/list.m3u",
         {},
         "Cannot open URL \"http://***@127.0.0.1/list.m3u\". Not a valid address"},
        {refused, {}, "Cannot open URL \"" + refused + "\". Connection refused"},
        {"ftp://me:s3cret@127.0.0.1/list.m3u",
         {},
         "Cannot open URL \"ftp://me:***@127.0.0.1/list.m3u\". Only http:// and https:// "
         "addresses can be opened, not ftp:"},
    };
    for (const auto& c : cases) {
        const ConvertRun run = runConvert(QStringList{"--to", "pls", "-o", output} + c.options +
                                          QStringList{c.address});
        EXPECT_EQ(run.exitCode, 1) << c.address.toStdString();
        EXPECT_EQ(QString::fromUtf8(run.err), "dorvane-convert: " + c.message + "\n");
        EXPECT_FALSE(QFile::exists(output));
    }
}

// The downloads are a module the program loads on the first address: found
// beside it (the build tree) or in the installed library folder; without it,
// an address fails with a message that says so, and nothing is written.
TEST(CliWeb, TheDownloadModuleIsFoundWhereItIsInstalledOrReportedMissing) {
    HttpTestServer server;
    server.route("/list.m3u", {200, "OK", {}, readFile(kData + "/web/playlist.m3u")});
    const QString module = QStringLiteral(DORVANE_DOWNLOAD_MODULE);
    ASSERT_TRUE(QFile::exists(module));
    const struct {
        const char* moduleDir; // under the prefix; nullptr: none
        int exitCode;
        const char* message;
    } cases[] = {
        {DORVANE_INSTALLED_MODULE_DIR, 0, "dorvane-convert: 3 channels, 3 entries, pls\n"},
        {nullptr, 1, "The download module could not be loaded: "},
    };
    for (const auto& c : cases) {
        QTemporaryDir prefix;
        ASSERT_TRUE(QDir(prefix.path()).mkpath("bin"));
        const QString program = prefix.filePath("bin/dorvane-convert");
        ASSERT_TRUE(QFile::copy(convertProgram(), program));
        if (c.moduleDir) {
            ASSERT_TRUE(QDir(prefix.path()).mkpath(c.moduleDir));
            ASSERT_TRUE(QFile::copy(module, prefix.filePath(c.moduleDir) +
                                                "/" DORVANE_DOWNLOAD_MODULE_NAME));
        }
        const QString output = prefix.filePath("out.pls");
        QProcess process;
        process.start(program, {"--to", "pls", "-o", output, server.url("/list.m3u").toString()});
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), c.exitCode) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.message))) << err.toStdString();
        EXPECT_EQ(QFile::exists(output), c.exitCode == 0);
    }
}

TEST(CliWeb, APageWithoutChannelsIsReportedAsSuch) {
    HttpTestServer server;
    server.route("/index.html", {200,
                                 "OK",
                                 {"Content-Type: text/html"},
                                 "<html><a href=\"http://example.net/\">home</a></html>"});
    QTemporaryDir dir;
    const QString output = dir.filePath("out.pls");
    const QUrl url = server.url("/index.html?token=abc");
    const ConvertRun run = runConvert({"--to", "pls", "-o", output, url.toString()});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(QString::fromUtf8(run.err), "dorvane-convert: No channels found in \"" +
                                              server.base() + "/index.html?token=***\"\n");
    EXPECT_FALSE(QFile::exists(output));
}

// Standard error a terminal (script(1) gives the program one): a progress
// line that names the program and counts in 1024s, erased before the
// summary, unless -q is given (which drops both).
TEST(CliWeb, ProgressLineOnlyOnATerminalAndWithoutQ) {
    if (QStandardPaths::findExecutable(u"script"_s).isEmpty())
        GTEST_SKIP() << "no script command";
    HttpTestServer server;
    const QByteArray playlist = readFile(kData + "/web/playlist.m3u");
    server.route("/list.m3u", {200, "OK", {}, playlist});
    // 20 KiB exactly, with a comment to fill it.
    server.route(
        "/big.m3u",
        {200, "OK", {}, "#" + QByteArray(20 * 1024 - 2 - playlist.size(), 'x') + "\n" + playlist});
    QTemporaryDir dir;
    for (const bool quiet : {false, true}) {
        const QString output = dir.filePath(u"out.pls"_s);
        QString command = convertProgram() + u" --to pls -o "_s + output + u" "_s;
        if (quiet)
            command += u"-q "_s;
        command += server.url(u"/list.m3u"_s).toString();
        QProcess script;
        script.start(u"script"_s, {u"-qec"_s, command, u"/dev/null"_s});
        ASSERT_TRUE(script.waitForFinished(60000));
        const QByteArray terminal = script.readAllStandardOutput();
        EXPECT_EQ(script.exitCode(), 0) << terminal.data();
        EXPECT_EQ(terminal.contains("\rdorvane-convert: Downloading: 191 B of 191 B (100%)"),
                  !quiet)
            << terminal.data();
        // -q silences the summary as well.
        EXPECT_EQ(terminal.endsWith("dorvane-convert: 3 channels, 3 entries, pls\r\n"), !quiet)
            << terminal.data();
        EXPECT_TRUE(QFile::exists(output));
        QFile::remove(output);
    }
    QProcess script;
    script.start(u"script"_s, {u"-qec"_s,
                               convertProgram() + u" --to pls -o "_s + dir.filePath(u"big.pls"_s) +
                                   u" "_s + server.url(u"/big.m3u"_s).toString(),
                               u"/dev/null"_s});
    ASSERT_TRUE(script.waitForFinished(60000));
    const QByteArray terminal = script.readAllStandardOutput();
    EXPECT_TRUE(terminal.contains("\rdorvane-convert: Downloading: 20.0 KiB of 20.0 KiB (100%)"))
        << terminal.data();
}

// --timeout is whole seconds from 1 to a year, and means it over the whole
// range: a limit past what a timer's int of milliseconds holds neither
// wraps to a short one nor makes Qt refuse the timer.
TEST(CliWeb, TimeoutIsRangeCheckedAndHoldsOverTheWholeRange) {
    HttpTestServer server;
    server.route("/stall",
                 {200, "OK", {}, QByteArray(100, 'x'), HttpResponse::Send::StallAfter, 10});
    const struct {
        const char* value;
        bool accepted; // else a usage error
    } cases[] = {
        {"0", false},      {"-1", false},       {"abc", false},
        {"inf", false},    {"", false},         {"1.5", false},
        {" 5", false},     {"31536001", false}, {"99999999999999999999", false},
        {"2147484", true}, {"4294968", true},   {"31536000", true},
    };
    for (const auto& c : cases) {
        const QStringList arguments{"--to", "pls", "--timeout", c.value,
                                    server.url("/stall").toString()};
        if (!c.accepted) {
            const ConvertRun run = runConvert(arguments);
            EXPECT_EQ(run.exitCode, 2) << c.value;
            EXPECT_EQ(run.err, "dorvane-convert: invalid timeout \"" + QByteArray(c.value) +
                                   "\": whole seconds from 1 to 31536000 (see \"dorvane-convert "
                                   "--help\")\n");
            continue;
        }
        // Still waiting, and silent, after two seconds.
        QProcess process;
        process.start(convertProgram(), arguments);
        EXPECT_FALSE(process.waitForFinished(2000))
            << c.value << ": " << process.readAllStandardError().data();
        EXPECT_EQ(process.readAllStandardError(), "") << c.value;
        process.kill();
        process.waitForFinished();
    }
}

} // namespace
} // namespace dorvane::testing
