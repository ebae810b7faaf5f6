// The bouquets a receiver is sent: file names, one a group, and the
// receiver's index merged with ours.
#include "receiver/Bouquets.h"
#include "receiver/Send.h"

#include "playlist/Errors.h"

#include <gtest/gtest.h>

#include "QtPrinters.h"

using namespace dorvane;

namespace {

TStringList linesOf(const char* text) {
    TStringList lines;
    lines.setText(QString::fromUtf8(text));
    return lines;
}

} // namespace

TEST(Bouquets, SlugsAreAsciiWordsOfTheGroupsName) {
    const struct {
        const char16_t* group;
        const char* slug;
    } cases[] = {
        {u"News", "news"},
        {u"Sport HD", "sport_hd"},
        {u"  Kids -- & Family!  ", "kids_family"},
        {u"UK: BBC/ITV", "uk_bbc_itv"},
        {u"Новости 24", "24"}, // letters without an ASCII spelling are dropped
        {u"Кино", "group"},    // nothing left
        {u"a__b___c", "a_b_c"},
        {u"Ünïcødé", "ncd"},
        {u"x123456789012345678901234567890123456789_tail",
         "x123456789012345678901234567890123456789"},
        {u"abcdefghijklmnopqrstuvwxyzabcdefghijklm n", "abcdefghijklmnopqrstuvwxyzabcdefghijklm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slugOf(QStringView(c.group)), QString::fromUtf8(c.slug))
            << QString::fromUtf16(c.group).toStdString();
}

TEST(Bouquets, OurFilesAreThePrefixsOnly) {
    EXPECT_TRUE(isOurBouquetFile(u"userbouquet.dorvane.tv", u"dorvane"));
    EXPECT_TRUE(isOurBouquetFile(u"userbouquet.dorvane_news_2.tv", u"dorvane"));
    EXPECT_FALSE(isOurBouquetFile(u"userbouquet.dorvanex.tv", u"dorvane"));
    EXPECT_FALSE(isOurBouquetFile(u"userbouquet.dorvane_.tv", u"dorvane"));
    EXPECT_FALSE(isOurBouquetFile(u"userbouquet.dorvane_News.tv", u"dorvane"));
    EXPECT_FALSE(isOurBouquetFile(u"userbouquet.dorvane.tv.part", u"dorvane"));
    EXPECT_FALSE(isOurBouquetFile(u"userbouquet.favourites.tv", u"dorvane"));
    EXPECT_FALSE(isOurBouquetFile(u"bouquets.tv", u"dorvane"));
    EXPECT_TRUE(isBouquetPrefix(u"my_box2"));
    EXPECT_FALSE(isBouquetPrefix(u""));
    EXPECT_FALSE(isBouquetPrefix(u"My"));
    EXPECT_FALSE(isBouquetPrefix(u"a.b"));
    EXPECT_FALSE(isBouquetPrefix(u"../x"));
}

TEST(Bouquets, OnePerGroupInTheListsOrderWithSlugsKept) {
    const TStringList lines = linesOf("#EXTM3U\n"
                                      "#EXTINF:-1 group-title=\"Sport HD\",Match\nhttp://a/1\n"
                                      "#EXTINF:-1,Loose\nhttp://a/2\n"
                                      "#EXTINF:-1 group-title=\"Sport-HD\",Race\nhttp://a/3\n"
                                      "#EXTINF:-1 group-title=\"News\",Daily\nhttp://a/4\n"
                                      "#EXTINF:-1 group-title=\"Sport HD\",Cup\nhttp://a/5\n"
                                      "#EXTINF:-1 group-title=\"Empty\",No address\n");
    // "News" was renamed from "Journal", whose file it keeps.
    std::vector<GroupSlug> slugs{{u"Journal"_qs, u"journal"_qs}, {u"Other"_qs, u"sport_hd"_qs}};
    const std::vector<GroupRename> renames{{u"Journal"_qs, u"News"_qs}};
    const std::vector<Bouquet> bouquets =
        makeBouquets(lines, SourceName::named(u"My list"_qs), u"box", true, renames, slugs);

    ASSERT_EQ(bouquets.size(), 4u);
    // "sport_hd" is another group's: the clash gets _2, the next _3.
    EXPECT_EQ(bouquets[0].file, u"userbouquet.box_sport_hd_2.tv"_qs);
    EXPECT_EQ(bouquets[0].channels, 2);
    EXPECT_EQ(bouquets[1].file, u"userbouquet.box_nogroup.tv"_qs);
    EXPECT_EQ(bouquets[1].name, u"My list"_qs);
    EXPECT_EQ(bouquets[2].file, u"userbouquet.box_sport_hd_3.tv"_qs);
    EXPECT_EQ(bouquets[3].file, u"userbouquet.box_journal.tv"_qs);
    EXPECT_TRUE(bouquets[3].bytes.startsWith("#NAME News\n")) << bouquets[3].bytes.constData();
    EXPECT_TRUE(bouquets[0].bytes.contains("Match") && bouquets[0].bytes.contains("Cup") &&
                !bouquets[0].bytes.contains("Race"));
    ASSERT_EQ(slugs.size(), 4u);
    EXPECT_EQ(slugs[2].group, u"Sport HD"_qs);
    EXPECT_EQ(slugs[3].slug, u"sport_hd_3"_qs);

    // Again: the same names, nothing added.
    const std::vector<Bouquet> again =
        makeBouquets(lines, SourceName::named(u"My list"_qs), u"box", true, renames, slugs);
    EXPECT_EQ(again[2].file, bouquets[2].file);
    EXPECT_EQ(slugs.size(), 4u);

    const std::vector<Bouquet> one =
        makeBouquets(lines, SourceName::named(u"My list"_qs), u"box", false, renames, slugs);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].file, u"userbouquet.box.tv"_qs);
    EXPECT_EQ(one[0].channels, 5);

    // The service type chosen holds for every bouquet; the bouquet's name
    // for the one for all only, a group's being the group's.
    TargetOptions options;
    options.enigma2Type = 5002;
    options.bouquetName = u"Mine"_qs;
    const std::vector<Bouquet> typed = makeBouquets(lines, SourceName::named(u"My list"_qs), u"box",
                                                    true, renames, slugs, options);
    EXPECT_TRUE(typed[0].bytes.startsWith("#NAME Sport HD\n")) << typed[0].bytes.constData();
    EXPECT_TRUE(typed[0].bytes.contains("#SERVICE 5002:")) << typed[0].bytes.constData();
    EXPECT_FALSE(typed[0].bytes.contains("#SERVICE 4097:")) << typed[0].bytes.constData();
    const std::vector<Bouquet> named = makeBouquets(lines, SourceName::named(u"My list"_qs), u"box",
                                                    false, renames, slugs, options);
    EXPECT_EQ(named[0].name, u"Mine"_qs);
    EXPECT_TRUE(named[0].bytes.startsWith("#NAME Mine\n")) << named[0].bytes.constData();
}

TEST(Bouquets, TheIndexKeepsItsOwnLinesAndListsOurs) {
    const QByteArray foreignA =
        "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet";
    const QByteArray foreignB =
        "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.dorvanex.tv\" ORDER BY bouquet";
    const auto ours = [](const char* file) {
        return QByteArray("#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"") + file +
               "\" ORDER BY bouquet";
    };
    const struct {
        const char* what;
        std::optional<QByteArray> index;
        QStringList files;
        QByteArray merged;
    } cases[] = {
        {"no index",
         std::nullopt,
         {u"userbouquet.dorvane_a.tv"_qs},
         "#NAME User - bouquets (TV)\n" + ours("userbouquet.dorvane_a.tv") + "\n"},
        {"first time: at the end",
         "#NAME Mine\n" + foreignA + "\n" + foreignB,
         {u"userbouquet.dorvane_a.tv"_qs, u"userbouquet.dorvane_b.tv"_qs},
         "#NAME Mine\n" + foreignA + "\n" + foreignB + "\n" + ours("userbouquet.dorvane_a.tv") +
             "\n" + ours("userbouquet.dorvane_b.tv") + "\n"},
        {"afterwards: where they stood, stale ones gone, CR LF kept",
         "#NAME Mine\r\n" + ours("userbouquet.dorvane_old.tv") + "\r\n" + foreignA + " \r\n" +
             ours("userbouquet.dorvane_a.tv") + "\r\n" + foreignB + "\r\n",
         {u"userbouquet.dorvane_b.tv"_qs, u"userbouquet.dorvane_a.tv"_qs},
         "#NAME Mine\r\n" + ours("userbouquet.dorvane_b.tv") + "\r\n" +
             ours("userbouquet.dorvane_a.tv") + "\r\n" + foreignA + " \r\n" + foreignB + "\r\n"},
        {"foreign bytes as they are",
         QByteArray("#NAME \xff\xfe odd\n#SERVICE: 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET "
                    "\"userbouquet.dorvane.tv\" ORDER BY bouquet\n\n# note\n"),
         {u"userbouquet.dorvane.tv"_qs},
         QByteArray("#NAME \xff\xfe odd\n") + ours("userbouquet.dorvane.tv") + "\n\n# note\n"},
        {"nothing of ours any more",
         "#NAME Mine\n" + ours("userbouquet.dorvane.tv") + "\n" + foreignA + "\n",
         {},
         "#NAME Mine\n" + foreignA + "\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergedBouquetIndex(c.index, u"dorvane", c.files), c.merged) << c.what;
}

TEST(Bouquets, ARecipeKeepsItsReceiver) {
    Recipe recipe;
    recipe.source.file = QStringLiteral("/tv/list.m3u");
    recipe.receiver = {u"ftp://root@box/etc/enigma2/"_qs,
                       u"p@ss"_qs,
                       u"mine"_qs,
                       true,
                       {{u"Новости"_qs, u"group"_qs}, {u"Sport"_qs, u"sport"_qs}}};
    for (const bool storePassword : {false, true}) {
        const Recipe back =
            parseRecipe(recipeText(recipe, QStringLiteral("/tv"), storePassword), u"/tv"_qs);
        EXPECT_EQ(back.receiver.address, recipe.receiver.address);
        EXPECT_EQ(back.receiver.password, storePassword ? u"p@ss"_qs : QString());
        EXPECT_EQ(back.receiver.prefix, u"mine"_qs);
        EXPECT_TRUE(back.receiver.perGroup);
        ASSERT_EQ(back.receiver.slugs.size(), 2u);
        EXPECT_EQ(back.receiver.slugs[0].group, u"Новости"_qs);
        EXPECT_EQ(back.receiver.slugs[1].slug, u"sport"_qs);
    }
    EXPECT_THROW(parseRecipe(R"({"dorvane-recipe": 1, "source": {"file": "a"},
                                 "slugs": [{"group": "x"}]})",
                             u"/tv"_qs),
                 Exception);
    EXPECT_THROW(parseRecipe(R"({"dorvane-recipe": 1, "source": {"file": "a"},
                                 "slugs": [{"group": "x", "slug": "../../bin/x"}]})",
                             u"/tv"_qs),
                 Exception);
}

TEST(Bouquets, AReceiversAddressIsAFolderWithAUser) {
    const struct {
        const char* given;
        const char* folder; // empty: refused
    } cases[] = {
        {"ftp://root@box", "ftp://root@box/etc/enigma2/"},
        {"ftp://root@box/etc/enigma2", "ftp://root@box/etc/enigma2/"},
        {"sftp://root@192.168.1.20:2222/media/hdd/", "sftp://root@192.168.1.20:2222/media/hdd/"},
        {"http://root@box/", ""},
        {"ftp://box/", ""},
        {"ftp://root:secret@box/", ""},
        {"ftp://root@box/a%0D%0ADELE%20x/", ""},
        {"ftp://root@box/?x=1", ""},
        {"box", ""},
    };
    for (const auto& c : cases) {
        const QString given = QString::fromUtf8(c.given);
        if (*c.folder) {
            EXPECT_EQ(receiverFolder(given).toString(), QString::fromUtf8(c.folder)) << c.given;
        } else {
            try {
                receiverFolder(given);
                ADD_FAILURE() << c.given << " taken";
            } catch (const Exception& error) {
                EXPECT_FALSE(error.Message().contains(u"secret")) << c.given;
            }
        }
    }
    const QUrl folder = receiverFolder(u"ftp://root@box/"_qs);
    EXPECT_EQ(reloadAddress(folder).toString(), u"http://box/web/servicelistreload?mode=2"_qs);
    EXPECT_EQ(reloadAddress(folder, u"http://box:8080"_qs).toString(),
              u"http://box:8080/web/servicelistreload?mode=2"_qs);
    EXPECT_EQ(reloadAddress(folder, u"https://box/api/reload?all=1"_qs).toString(),
              u"https://box/api/reload?all=1"_qs);
    EXPECT_THROW(reloadAddress(folder, u"ftp://box/"_qs), Exception);
}
