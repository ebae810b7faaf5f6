#include "playlist/WebAddress.h"
#include "QtPrinters.h"
#include "playlist/Errors.h"
#include "playlist/FileName.h"

#include <gtest/gtest.h>

namespace dorvane {
namespace {

TEST(MaskedAddress, HidesThePasswordAndSecretParametersOnly) {
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"http://example.net/list.m3u", "http://example.net/list.m3u"},
        {"http://user:s3cret@example.net:8080/get.php?username=user&password=s3cret&type=m3u",
         "http://user:***@example.net:8080/get.php?username=user&password=***&type=m3u"},
        // Names in any case, percent-encoded, each of the eleven; "passes",
        // "keys" and "authors" are not among them.
        {"https://h/p?PASS=1&Token=2&pwd=3&passwd=4&KEY=5&pa%73s=6&passes=7&keys=8",
         "https://h/p?PASS=***&Token=***&pwd=***&passwd=***&KEY=***&pa%73s=***&passes=7&keys=8"},
        {"https://h/p?access_token=1&API_KEY=2&apikey=3&Secret=4&auth=5&api%5Fkey=6&authors=7",
         "https://h/p?access_token=***&API_KEY=***&apikey=***&Secret=***&auth=***&api%5Fkey=***&"
         "authors=7"},
        // A user without a password, an empty password, an empty value.
        {"http://user@h/?key=", "http://user@h/?key=***"},
        {"http://user:@h/", "http://user:@h/"},
        // An "@" written inside the password; an "@" and "?" after the host.
        {"http://u:p@ss@h/a@b?x=1", "http://u:***@h/a@b?x=1"},
        {"http://h/a?token=t#key=frag", "http://h/a?token=***#key=frag"},
        // A password written raw with "/", "?", "#" or ":" in it: the address
        // cannot be parsed, or parses with the password's start for a port.
        // Everything up to the last "@" goes then.
        {"http://u:pa/ss@127.0.0.1:8080/x.m3u", "http://***@127.0.0.1:8080/x.m3u"},
        {"http://u:pa?ss@h/x?pass=1", "http://***@h/x?pass=***"},
        {"http://u:p#ss@h/x", "http://***@h/x"},
        {"http://u:12/ss@h/x", "http://***@h/x"},
        {"http://u:12#s@s@h/", "http://***@h/"},
        {"http://u:p:ss@h/", "http://u:***@h/"},
        // An "@" in the query of an address with a port is no password's.
        {"http://h:8080/get.php?username=me@mail.example&password=x",
         "http://h:8080/get.php?username=me@mail.example&password=***"},
        // Control characters cannot reach a terminal.
        {"http://h/a\nb?x=\x1b[2J\x7f\xc2\x9b", "http://h/a\\x0Ab?x=\\x1B[2J\\x7F\\x9B"},
        // Not a web address at all: still no secret shown.
        {"ftp://me:pw@files/list?pass=x", "ftp://me:***@files/list?pass=***"},
        {"list.m3u?key=x", "list.m3u?key=***"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maskedAddress(QString::fromUtf8(c.address)), QString::fromUtf8(c.shown))
            << c.address;

    // A parsed address is shown masked as well.
    EXPECT_EQ(maskedAddress(QUrl("http://a:b@h/x?pwd=y")), "http://a:***@h/x?pwd=***");
}

TEST(WebAddressIn, OneHttpAddressWithSpaceAroundAndNothingElse) {
    const struct {
        const char* text;
        const char* address; // empty: none
    } cases[] = {
        {"http://example.net/list.m3u", "http://example.net/list.m3u"},
        {"  \r\n\tHTTPS://example.net/a?b=c \r\n", "https://example.net/a?b=c"},
        {"http://example.net/a http://example.net/b", ""},
        {"http://example.net/a\nhttp://example.net/b", ""},
        {"#EXTM3U\n#EXTINF:-1,One\nhttp://example.net/1", ""},
        {"see http://example.net/", ""},
        {"ftp://example.net/list.m3u", ""},
        {"http://", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webAddressIn(QString::fromUtf8(c.text)), QUrl(QString::fromUtf8(c.address)))
            << c.text;
}

TEST(WebAddress, OtherSchemesAndNonAddressesAreRefusedClearly) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"ftp://user:pw@example.net/list.m3u",
         "Cannot open URL \"ftp://user:***@example.net/list.m3u\". Only http:// and https:// "
         "addresses can be opened, not ftp:"},
        {"file:///home/me/list.m3u", "Cannot open URL \"file:///home/me/list.m3u\". Only http:// "
                                     "and https:// addresses can be opened, not file:"},
        {"example.net/list.m3u", "Cannot open URL \"example.net/list.m3u\". Not a valid address"},
        {"http:///list.m3u", "Cannot open URL \"http:///list.m3u\". The address names no host"},
    };
    for (const auto& c : cases) {
        try {
            parseWebAddress(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(parseWebAddress(u" https://h/x.m3u\n"), QUrl("https://h/x.m3u"));

    EXPECT_TRUE(looksLikeAddress(u"http://h/"));
    EXPECT_TRUE(looksLikeAddress(u"svn+ssh://h/"));
    EXPECT_FALSE(looksLikeAddress(u"list.m3u"));
    EXPECT_FALSE(looksLikeAddress(u"C:/lists/a.m3u"));
    EXPECT_FALSE(looksLikeAddress(u"./http://x"));
}

TEST(WebAddress, FileAddressesNameLocalFiles) {
    const struct {
        const char16_t* text;
        QByteArray file; // as the system names it; empty: not a file address
    } cases[] = {
        {u"file:///home/me/my%20list.m3u", "/home/me/my list.m3u"},
        {u"  file://localhost/x.m3u\r\n", "/x.m3u"},
        {u"FILE://LocalHost/%D0%BA.m3u", "/\xD0\xBA.m3u"},
        {u"file:///%FF.m3u", "/\xFF.m3u"}, // a name that is not UTF-8 keeps its byte
        {u"http://h/x.m3u", ""},
        {u"/home/me/list.m3u", ""},
        {u"file:///a.m3u\nfile:///b.m3u", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(encodeFileName(fileOfAddress(QString::fromUtf16(c.text))), c.file);
    }
    try {
        fileOfAddress(u"file://nas/share/list.m3u");
        ADD_FAILURE() << "a file of another host was taken";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open URL \"file://nas/share/list.m3u\". Only "
                                              "files on this computer can be opened, not on nas"));
    }
}

TEST(BouquetName, LastPathSegmentWithoutExtension) {
    const struct {
        const char* address;
        const char* name;
    } cases[] = {
        {"http://h/lists/russia.m3u", "russia"},
        {"http://h/get.php?username=a&password=b", "get"},
        {"http://h/lists/my.best.m3u8", "my.best"},
        {"http://h/lists/%D0%BA%D0%B8%D0%BD%D0%BE.m3u", "кино"},
        {"http://h/lists/noext", "noext"},
        {"http://h/lists/", "Dorvane"},
        {"http://h", "Dorvane"},
        {"http://h/.m3u", "Dorvane"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bouquetNameOf(QUrl(QString::fromUtf8(c.address))), QString::fromUtf8(c.name))
            << c.address;
}

} // namespace
} // namespace dorvane
