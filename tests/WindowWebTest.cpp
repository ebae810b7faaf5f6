// The window with web addresses: File > Open URL, the paste and the drop of
// a link, the progress in the status bar, Cancel and Esc; against a server of
// the test's own on 127.0.0.1.
#include "HttpTestServer.h"
#include "WindowFixture.h"
#include "app/AddressDialog.h"
#include "app/Application.h"
#include "app/ChannelsDialog.h"
#include "app/FileDialog.h"
#include "app/MessageBox.h"
#include "app/SystemProxy.h"
#include "playlist/Download.h"

#include <QProgressBar>

namespace dorvane::testing {
namespace {

using namespace Qt::StringLiterals;

class WindowWebTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        AddressDialog::setHeadless(true);
        AddressDialog::clearProposed();
        server.route("/list.m3u", {200, "OK", {}, playlist(5, u"Web"_s).toUtf8()});
    }

    // File > Open URL through its shortcut, the question answered.
    void openUrl(const QString& answer) {
        AddressDialog::setNextAddress(answer);
        memo()->setFocus();
        QTest::keyClick(memo(), Qt::Key_U, Qt::ControlModifier);
    }

    bool waitForDownloadEnd() {
        return QTest::qWaitFor([&] { return form->download() == nullptr; }, 20000);
    }

    void N5Clear() { form->N5Click(); }
    QWidget* progressBar() const { return child(u"DownloadBar1"_s); }
    QString progressText() const { return child<QLabel>(u"DownloadLabel1"_s)->text(); }

    HttpTestServer server;
};

TEST_F(WindowWebTest, OpenUrlLoadsThePlaylistAndProposesTheLastAddressMasked) {
    const QString address = server.base() + u"/list.m3u?username=me&password=s3cret"_s;
    const QString masked = server.base() + u"/list.m3u?username=me&password=***"_s;
    openUrl(address);
    ASSERT_TRUE(waitForDownloadEnd());
    EXPECT_EQ(shown(), joined(playlist(5, u"Web"_s)));
    EXPECT_EQ(child<QLabel>(u"sLabel2"_s)->text(), u"5 каналов"_s);
    EXPECT_TRUE(radio(TTargetKind::tkPLS)->isEnabled());
    EXPECT_FALSE(progressBar()->isVisible());
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    // A bouquet is named after the address.
    radio(TTargetKind::tkEnigma2)->setChecked(true);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(shown().section(u'\n', 0, 0).trimmed(), u"#NAME list"_s);

    // Taken unchanged, the masked proposal stands for the address it hides.
    N5Clear();
    openUrl(masked);
    ASSERT_TRUE(waitForDownloadEnd());
    EXPECT_EQ(AddressDialog::proposed(), (QList<QString>{QString(), masked}));
    EXPECT_EQ(shown(), joined(playlist(5, u"Web"_s)));
    const QList<QByteArray> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[1].startsWith("GET /list.m3u?username=me&password=s3cret "))
        << requests[1].data();
}

TEST_F(WindowWebTest, ProgressIsShownAndCancelOrEscKeepsThePlaylist) {
    // Half the body, then nothing until the window gives up.
    server.route("/slow.m3u",
                 {200, "OK", {}, QByteArray(4000, '#'), HttpResponse::Send::StallAfter, 2000});
    pastePlaylist(playlist(3));
    const QString before = shown();

    const std::function<void()> ways[] = {
        [&] { click(child(u"DownloadCancel1"_s)); },
        [&] { QTest::keyClick(memo(), Qt::Key_Escape); },
    };
    for (const auto& cancel : ways) {
        openUrl(server.base() + u"/slow.m3u"_s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return progressText().contains(u"(50 %)"); }, 10000))
            << progressText().toStdString();
        EXPECT_TRUE(progressBar()->isVisible());
        EXPECT_EQ(qobject_cast<QProgressBar*>(progressBar())->value(), 50);
        EXPECT_EQ(progressText(), u"Загружено 2 КиБ из 4 КиБ (50 %)"_s);

        cancel();
        EXPECT_EQ(form->download(), nullptr);
        EXPECT_FALSE(progressBar()->isVisible());
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(child<QLabel>(u"sLabel2"_s)->text(), u"3 канала"_s);
    }
    EXPECT_TRUE(MessageBox::shown().isEmpty());

    // A playlist taken meanwhile stops the download, which would replace it.
    openUrl(server.base() + u"/slow.m3u"_s);
    ASSERT_NE(form->download(), nullptr);
    pastePlaylist(playlist(2));
    EXPECT_EQ(form->download(), nullptr);
    EXPECT_FALSE(progressBar()->isVisible());
    EXPECT_EQ(child<QLabel>(u"sLabel2"_s)->text(), u"2 канала"_s);
}

TEST_F(WindowWebTest, AFailureOrAPageWithoutChannelsKeepsThePlaylist) {
    server.route("/page.html",
                 {200, "OK", {}, "<html><a href=\"http://example.net/\">x</a></html>"});
    server.route("/gone.m3u", {404, "Not Found", {}, "gone"});
    pastePlaylist(playlist(3));
    const QString before = shown();

    const struct {
        QString path;
        QString box;
    } cases[] = {
        {u"/page.html?token=abc"_s,
         u"No channels found in \"%1/page.html?token=***\""_s.arg(server.base())},
        {u"/gone.m3u?token=abc"_s,
         u"Cannot open URL \"%1/gone.m3u?token=***\". 404 Not Found."_s.arg(server.base())},
        {u"ftp://example.net/list.m3u"_s,
         u"Cannot open URL \"ftp://example.net/list.m3u\". Only http:// and https:// addresses "
         "can be opened, not ftp:."_s},
    };
    for (const auto& c : cases) {
        MessageBox::clearShown();
        openUrl(c.path.startsWith(u'/') ? server.base() + c.path : c.path);
        ASSERT_TRUE(waitForDownloadEnd());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !MessageBox::shown().isEmpty(); }, 5000));
        EXPECT_EQ(MessageBox::shown().constFirst().text, c.box);
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(child<QLabel>(u"sLabel2"_s)->text(), u"3 канала"_s);
    }
}

TEST_F(WindowWebTest, PastingOrDroppingALinkOpensIt) {
    const QString address = server.base() + u"/list.m3u"_s;
    const std::function<void()> ways[] = {
        [&] { pastePlaylist(u"  "_s + address + u" \r\n"_s); },
        [&] { drop({QUrl(address)}); },
    };
    for (const auto& open : ways) {
        N5Clear();
        open();
        ASSERT_NE(form->download(), nullptr);
        ASSERT_TRUE(waitForDownloadEnd());
        EXPECT_EQ(shown(), joined(playlist(5, u"Web"_s)));
    }
    // Open URL proposes the link opened last.
    openUrl(QString());
    EXPECT_EQ(AddressDialog::proposed(), QList<QString>{address});

    // Text beside the address is a playlist (of no channel) as before.
    pastePlaylist(address + u"\nmore"_s);
    EXPECT_EQ(form->download(), nullptr);
    EXPECT_EQ(shown(), QString());
}

// `dorvane ADDRESS` opens it as Open URL does, not as a file of that name.
TEST_F(WindowWebTest, TheFileArgumentMayBeAnAddress) {
    openStartFile(*form, server.base() + u"/list.m3u"_s);
    ASSERT_NE(form->download(), nullptr);
    ASSERT_TRUE(waitForDownloadEnd());
    EXPECT_EQ(shown(), joined(playlist(5, u"Web"_s)));
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

// A file:// address, percent-encoded, with an empty host or "localhost", is
// its file wherever an address is taken; one of another host is refused and
// the playlist stays.
TEST_F(WindowWebTest, FileAddressesOpenTheirFile) {
    const QString source = playlist(4, u"Local"_s);
    const QString path = writeFile(u"мой список #1.m3u"_s, source.toUtf8());
    const QString encoded = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(encoded.startsWith(u"file:///"_s));
    ASSERT_TRUE(encoded.contains(u"%20"_s));
    const QString localhost = u"file://localhost"_s + encoded.mid(7);
    const std::function<void()> ways[] = {
        [&] { openStartFile(*form, encoded); },
        [&] { openStartFile(*form, localhost); },
        [&] { openUrl(encoded); },
        [&] { pastePlaylist(localhost + u"\r\n"_s); },
        [&] { drop({QUrl(localhost)}); },
    };
    for (size_t way = 0; way < std::size(ways); ++way) {
        SCOPED_TRACE(way);
        N5Clear();
        ways[way]();
        EXPECT_EQ(form->download(), nullptr);
        EXPECT_EQ(shown(), joined(source));
        EXPECT_EQ(child<QLabel>(u"sLabel2"_s)->text(), u"4 канала"_s);
    }
    EXPECT_TRUE(MessageBox::shown().isEmpty());

    openUrl(u"file://elsewhere/list.m3u"_s);
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].text,
              u"Cannot open URL \"file://elsewhere/list.m3u\". Only files on this computer can be "
              u"opened, not on elsewhere."_s);
    EXPECT_EQ(shown(), joined(source));
}

// The desktop's proxy as curl is given it: its credentials encoded, so that
// an "@" or ":" in them does not end the part they stand in; proxies curl
// cannot use (none, an FTP one) mean a direct connection.
TEST(SystemProxy, TheDesktopsProxyIsWrittenAsCurlReadsIt) {
    const struct {
        QNetworkProxy proxy;
        QString curl;
    } cases[] = {
        {QNetworkProxy(QNetworkProxy::HttpProxy, u"proxy.lan"_s, 3128), u"http://proxy.lan:3128"_s},
        {QNetworkProxy(QNetworkProxy::HttpProxy, u"proxy.lan"_s, 8080, u"me@home"_s, u"p@ss/w"_s),
         u"http://me%40home:p%40ss%2Fw@proxy.lan:8080"_s},
        {QNetworkProxy(QNetworkProxy::Socks5Proxy, u"10.0.0.1"_s, 1080),
         u"socks5h://10.0.0.1:1080"_s},
        {QNetworkProxy(QNetworkProxy::NoProxy), QString()},
        {QNetworkProxy(QNetworkProxy::FtpCachingProxy, u"proxy.lan"_s, 21), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(curlProxyText(c.proxy), c.curl) << c.curl.toStdString();
}

// A recipe's further sources at addresses are read through the window's
// own download, one after the other, and joined in order: an optional one
// that fails is left out with a word in the status bar; a required one
// failing fails the refresh and leaves the list as it was.
TEST_F(WindowWebTest, RecipeReadsFurtherSourcesAtAddresses) {
    writeFile(u"local.m3u"_s, "#EXTM3U\r\n#EXTINF:-1 group-title=\"Here\",Local\r\nhttp://l/1\r\n");
    const QString recipe = writeFile(
        u"tv.dorvane"_s,
        (u"{\"dorvane-recipe\": 1, \"sources\": [{\"file\": \"local.m3u\"}, {\"url\": \""_s +
         server.base() + u"/list.m3u\"}, {\"url\": \""_s + server.base() +
         u"/gone.m3u\", \"optional\": true}]}"_s)
            .toUtf8());
    FileDialog::setNextFileName(recipe);
    item("OpenRecipe1")->trigger();
    ASSERT_TRUE(waitForDownloadEnd());
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_EQ(child<QLabel>(u"sLabel2"_s)->text(), u"6 каналов"_s);
    EXPECT_TRUE(shown().startsWith(u"#EXTM3U\r\n#EXTINF:-1 group-title=\"Here\",Local"_s));
    EXPECT_TRUE(child<QLabel>(u"RefreshLabel1"_s)
                    ->text()
                    .startsWith(u"пропущено источников: 1 (http://127.0.0.1:"_s));

    // The Channels dialog names the sources read.
    QStringList top;
    ChannelsDialog::setDriver([&](ChannelsDialog& dialog) {
        const QAbstractItemModel* model = dialog.model();
        for (int row = 0; row < model->rowCount(); ++row)
            top << model->index(row, 0).data().toString();
    });
    form->N8Click();
    ChannelsDialog::setDriver({});
    EXPECT_EQ(top, QStringList({u"local (1)"_s, u"list (5)"_s}));

    // The address fails now: the refresh says so, the list stays.
    const QString before = shown();
    server.route("/list.m3u", {500, "Internal Server Error", {}, {}});
    MessageBox::clearShown();
    memo()->setFocus();
    QTest::keyClick(memo(), Qt::Key_F5);
    ASSERT_TRUE(waitForDownloadEnd());
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_TRUE(MessageBox::shown().first().text.contains(u"500"_s))
        << MessageBox::shown().first().text.toStdString();
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(child<QLabel>(u"sLabel2"_s)->text(), u"6 каналов"_s);

    // Stopped with Esc while the address is read: the list as it was too.
    HttpResponse stalled{200, "OK", {}, playlist(5, u"Web"_s).toUtf8()};
    stalled.send = HttpResponse::Send::StallAfter;
    stalled.stallAfter = 10;
    server.route("/list.m3u", stalled);
    MessageBox::clearShown();
    QTest::keyClick(memo(), Qt::Key_F5);
    ASSERT_NE(form->download(), nullptr);
    QTest::keyClick(memo(), Qt::Key_Escape);
    EXPECT_EQ(form->download(), nullptr);
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

} // namespace
} // namespace dorvane::testing
