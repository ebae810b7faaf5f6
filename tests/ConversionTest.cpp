#include "convert/Conversion.h"
#include "convert/ChannelAttributes.h"
#include "convert/LineSink.h"
#include "convert/Run.h"
#include "convert/TargetFormat.h"
#include "convert/XmlText.h"
#include "convert/formats/U2cRadioFormat.h"
#include "playlist/Encoding.h"
#include "playlist/Errors.h"
#include "playlist/ShownText.h"
#include "playlist/StringList.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>

using namespace dorvane;
using namespace Qt::StringLiterals;

namespace {

TStringList lineList(const QStringList& lines) {
    TStringList list;
    for (const QString& line : lines)
        list.Add(line);
    return list;
}

QStringList convertLines(TTargetKind kind, const QStringList& source) {
    TStringList result;
    StringListSink sink(result);
    dorvane::convertLines(formatFor(kind), lineList(source), sink);
    QStringList lines;
    for (int k = 0; k < result.Count(); ++k)
        lines << result.Strings(k);
    return lines;
}

TEST(ChannelName, IsTheTextAfterTheFirstCommaOutsideQuotes) {
    const struct {
        const char16_t* line;
        const char16_t* name;
    } cases[] = {
        {u"#EXTINF:-1,One", u"One"},
        {u"#EXTINF:-1 tvg-name=\"News, Weather\" group-title=\"A,B\",News 24", u"News 24"},
        {u"#EXTINF:-1,Name, with a comma", u"Name, with a comma"},
        {u"#EXTINF:-1,  Spaced\t", u"  Spaced\t"},
        {u"#EXTINF:-1 tvg-id=\"x\",", u""},
        // No comma outside quotes: the first comma after all.
        {u"#EXTINF:-1 tvg-name=\"a,b\" x", u"b\" x"},
        {u"#EXTINF:-1 tvg-name=\"open,Name", u"Name"},
        // No comma at all: the whole line.
        {u"#EXTINF:-1 tvg-id=\"x\"", u"#EXTINF:-1 tvg-id=\"x\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(channelNameOf(c.line).toString(), QString::fromUtf16(c.name))
            << QString::fromUtf16(c.line).toStdString();
}

// The name is found by counting quotes a block at a time; any line, whatever
// its length and wherever its quotes and commas, in UTF-16 or in UTF-8, must
// give what a plain walk along the line gives.
TEST(ChannelName, AgreesWithAPlainWalkOnRandomLines) {
    const auto plainWalk = [](const QString& line) {
        bool quoted = false;
        for (qsizetype k = 0; k < line.size(); ++k) {
            if (line[k] == u'"')
                quoted = !quoted;
            else if (line[k] == u',' && !quoted)
                return line.sliced(k + 1);
        }
        const qsizetype comma = line.indexOf(u',');
        return comma < 0 ? line : line.sliced(comma + 1);
    };
    quint32 seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
    for (int round = 0; round < 20000; ++round) {
        QString line;
        const int length = static_cast<int>(next() % 80);
        for (int k = 0; k < length; ++k)
            line += QStringView(u"a\",\"\u2022\u8022b")[next() % 7];
        const QString expected = plainWalk(line);
        ASSERT_EQ(channelNameOf(line).toString(), expected) << line.toStdString();
        // The same line as the converter's bytes.
        const QByteArray bytes = line.toUtf8();
        const char* const end = bytes.constData() + bytes.size();
        ASSERT_EQ(QString::fromUtf8(lines::channelNameStart(bytes.constData(), end),
                                    end - lines::channelNameStart(bytes.constData(), end)),
                  expected)
            << line.toStdString();
    }
}

// Entry numbers and counts: both forms of the digits, at every length.
TEST(DecimalText, WritesEveryNumberInBothForms) {
    for (const int n :
         {0, 7, 9, 10, 42, 99, 100, 101, 999, 1000, 12345, 100000, 1000000, 2147483647}) {
        const DecimalText text(n);
        EXPECT_EQ(text.view().toString(), QString::number(n));
        EXPECT_EQ(text.bytes().toByteArray(), QByteArray::number(n));
    }
    EXPECT_EQ(DecimalText(-5).bytes().toByteArray(), "0");
}

// AzBox lines show all three of count, name and address.
TEST(Classification, DecidesWhichLinesMakeEntries) {
    const struct {
        const char* what;
        QStringList source;
        QStringList entries;
    } cases[] = {
        {"worked example",
         {"#EXTM3U", "#EXTINF:-1,One", "udp://239.0.0.1:1234", "#EXTINF:0,Two", "#EXTGRP:Music",
          "rtmp://10.0.0.1/live"},
         {"1,One,256,udp://239.0.0.1:1234", "2,Two,256,rtmp://10.0.0.1/live"}},
        {"addresses before the first name",
         {"http://a/1", "#EXTINF:-1,A", "http://a/2"},
         {"1,A,256,http://a/2"}},
        {"an empty name skips addresses until the next name",
         {"#EXTINF:-1,", "http://a/1", "#EXTINF:-1,B", "http://a/2"},
         {"1,B,256,http://a/2"}},
        {"two addresses for one name",
         {"#EXTINF:-1,A", "http://a/1", "mms://a/2"},
         {"1,A,256,http://a/1", "2,A,256,mms://a/2"}},
        // Directives (the first character other than a space or tab is '#')
        // never are addresses, whatever they hold.
        {"an option line with an address is no address",
         {"#EXTINF:-1,A", "#EXTVLCOPT:http-referrer=https://ref/", "rtp://a/1"},
         {"1,A,256,rtp://a/1"}},
        {"an option line without an address",
         {"#EXTINF:-1,A", "#EXTVLCOPT:http-user-agent=Box/1.0", "http://a/1"},
         {"1,A,256,http://a/1"}},
        {"a list header of a joined list mid-file",
         {"#EXTM3U", "#EXTINF:-1,A", "http://a/1", "#EXTM3U x-tvg-url=\"https://g/e.xml\"",
          "#EXTINF:-1,B", "http://b/1"},
         {"1,A,256,http://a/1", "2,B,256,http://b/1"}},
        {"a commented-out address, indented",
         {"#EXTINF:-1,A", "  #http://commented-out", "\t#udp://old", "http://a/1"},
         {"1,A,256,http://a/1"}},
        {"a '#' further in is part of an address",
         {"#EXTINF:-1,A", "http://a/1#User-Agent=x"},
         {"1,A,256,http://a/1#User-Agent=x"}},
        {"a name line with an address is only a name",
         {"#EXTINF:-1 tvg-logo=\"http://logo/a.png\",A", "rtsp://a/1"},
         {"1,A,256,rtsp://a/1"}},
        {"markers and #EXTINF are case-sensitive",
         {"#extinf:-1,Low", "http://low/1", "#EXTINF:-1,Up", "HTTP://caps/2", "udp://a/3"},
         {"1,Up,256,udp://a/3"}},
        {"the marker may stand anywhere, everything kept",
         {"#EXTINF:-1, A ", " x-udp://a/1 "},
         {"1, A ,256, x-udp://a/1 "}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convertLines(TTargetKind::tkAzBox, c.source), c.entries) << c.what;
}

// A source that gives its lines one batch each, through one Conversion.
struct BatchSource {
    Conversion& conversion;
    QList<QStringList> batches;
    int taken = 0;

    template <typename Write> bool next(Write& write) {
        if (taken == batches.size())
            return false;
        for (const QString& line : batches[taken++])
            conversion.processLine(line, write);
        return true;
    }
    int channels() const { return -1; }
};

TEST(Classification, ARunNumbersFromOneAndKeepsTheNameAcrossBatches) {
    const TargetFormat& azbox = formatFor(TTargetKind::tkAzBox);
    Conversion conversion(azbox);
    conversion.count = 41; // left from an earlier run
    BatchSource source{conversion, {{"#EXTINF:-1,A", "http://a/1"}, {}, {"udp://a/2"}}};
    TStringList result;
    StringListSink sink(result);
    const ConversionCounts counts =
        runConversion(azbox, source, sink, SourceName(), conversion.count);
    EXPECT_EQ(result.Text(), u"1,A,256,http://a/1\r\n2,A,256,udp://a/2\r\n");
    EXPECT_EQ(conversion.count, 2);
    EXPECT_EQ(conversion.url, u"udp://a/2");
    EXPECT_EQ(counts.entries, 2);
    EXPECT_EQ(counts.channels, -1) << "the source's count";
}

TEST(XmlText, EscapesOnlyWhatTheContextNeeds) {
    const struct {
        QStringView (*escape)(QStringView, QString&);
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {xml::attributeValue<QStringView>, u"a&b<c>d\"e'f", u"a&amp;b&lt;c&gt;d&quot;e'f"},
        {xml::elementText<QStringView>, u"a&b<c>d\"e", u"a&amp;b&lt;c&gt;d\"e"},
        {xml::cdataContent<QStringView>, u"a&<>\"]]>b]]]>c]]",
         u"a&<>\"]]]]><![CDATA[>b]]]]]><![CDATA[>c]]"},
        {xml::attributeValue<QStringView>,
         u"\x01"
         "a\tb\x0B\x1F\uFFFE\uFFFFc\x7F",
         u"a\tb"
         "c\x7F"},
        {xml::elementText<QStringView>, u"\x08&\x0C", u"&amp;"},
        {xml::cdataContent<QStringView>, u"]]\x01>",
         u"]]]]><![CDATA[>"}, // a dropped character does not hide "]]>"
    };
    for (const auto& c : cases) {
        QString buffer;
        EXPECT_EQ(c.escape(c.in, buffer).toString(), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
    }
}

TEST(XmlText, ReturnsPlainTextItself) {
    const QString plain = QStringLiteral("Первый канал http://a.example/x?y=1;z]]");
    QString buffer;
    for (auto escape : {xml::attributeValue<QStringView>, xml::elementText<QStringView>,
                        xml::cdataContent<QStringView>})
        EXPECT_EQ(escape(plain, buffer).data(), plain.data());
    EXPECT_TRUE(buffer.isNull());
}

// Every attribute value and element text of an XML document, in order, or
// the reader's error.
struct XmlTexts {
    QString error;
    QStringList texts;
};

XmlTexts readBack(const QString& text) {
    XmlTexts read;
    QXmlStreamReader xml(text);
    QString content;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                read.texts << attribute.value().toString();
            content.clear();
            break;
        case QXmlStreamReader::Characters:
            content += xml.text(); // CDATA sections too, joined
            break;
        case QXmlStreamReader::EndElement:
            if (!content.trimmed().isEmpty())
                read.texts << content;
            content.clear();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        read.error = xml.errorString();
    return read;
}

// Whatever an XML target writes of a name or an address reads back as the
// source had it, its control characters spaces (as every target writes them).
TEST(XmlTargets, WriteWellFormedXmlThatReadsBackAsTheSource) {
    const QString name = QStringLiteral("Tom & Jerry <\"Kids\"> ]]> \x01"
                                        "bell");
    const QString url = QStringLiteral("http://a.example/?x=1&y=<2>&z=\"3\"]]>\x0B"
                                       "end");
    const QString plainName = QStringLiteral("Tom & Jerry <\"Kids\"> ]]>  bell");
    const QString plainUrl = QStringLiteral("http://a.example/?x=1&y=<2>&z=\"3\"]]> end");
    const QStringList source{"#EXTM3U", "#EXTINF:-1," + name, url, "#EXTINF:-1,Plain",
                             "http://plain/1"};

    for (const TargetFormat* format : allFormats()) {
        if (!format->isXml())
            continue;
        SCOPED_TRACE(format->cliName().toString().toStdString());
        const XmlTexts read = readBack(convertLines(format->kind(), source).join(u"\r\n"));
        EXPECT_EQ(read.error, QString());
        EXPECT_EQ(read.texts.count(plainUrl), read.texts.count(u"http://plain/1"));
        EXPECT_GE(read.texts.count(plainUrl), 1);
        // A target that writes names at all (WMP does not) writes both whole.
        const qsizetype plainNames = read.texts.count(u"Plain");
        EXPECT_EQ(read.texts.count(plainName), plainNames);
        for (const QString& text : read.texts)
            EXPECT_FALSE(text.contains(u'\x01') || text.contains(u'\x0B')) << text.toStdString();
    }
}

TEST(Targets, WithoutEntriesWriteHeaderAndFooterWithZero) {
    const QStringList source{"#EXTM3U", "http://before/1", "#EXTINF:-1,", "http://a/1"};
    EXPECT_EQ(convertLines(TTargetKind::tkPLS, source),
              QStringList({"[playlist]", "", "NumberOfEntries=0", "", "Version=2", ""}));
    const QStringList wmp = convertLines(TTargetKind::tkWMP, source);
    ASSERT_EQ(wmp.size(), 15);
    EXPECT_EQ(wmp[6], u"        <meta name=\"ItemCount\" content=\"0\"/>");
    for (TTargetKind kind : {TTargetKind::tkOpenBox, TTargetKind::tkOpenBoxSX,
                             TTargetKind::tkWizardHD, TTargetKind::tkAzBox})
        EXPECT_EQ(convertLines(kind, source), QStringList());
}

// The file a run saves must not depend on whether the lines went through a
// line list (the window) or straight into bytes (dorvane-convert); WMP's
// rewritten header line is where they could part.
TEST(EncodingSink, WritesTheBytesOfTheJoinedLines) {
    const QStringList source{"#EXTINF:-1,Канал 1", "http://a/1", "#EXTINF:-1,B & C", "udp://b/2",
                             "rtmp://c/3"};
    for (const TargetFormat* format : allFormats()) {
        if (!format->converts())
            continue;
        SCOPED_TRACE(format->cliName().toString().toStdString());
        TStringList lines;
        StringListSink listSink(lines);
        QByteArray bytes = TEncoding::UTF8().GetPreamble();
        EncodingSink byteSink(bytes, TEncoding::UTF8(), format->lineEnd());
        for (LineSink* sink : std::initializer_list<LineSink*>{&listSink, &byteSink})
            dorvane::convertLines(*format, lineList(source), *sink);
        byteSink.flush();
        EXPECT_EQ(bytes, "\xEF\xBB\xBF" +
                             lines.Text()
                                 .replace(QStringLiteral("\r\n"), format->lineEndText().toString())
                                 .toUtf8());
    }
}

TEST(EncodingSink, RejectsALineItDoesNotHave) {
    QByteArray bytes("\xEF\xBB\xBF");
    EncodingSink sink(bytes, TEncoding::UTF8());
    sink.addLine({u"a"});
    sink.replaceLine(0, {u"bé"});
    sink.flush();
    EXPECT_EQ(bytes, "\xEF\xBB\xBF"
                     "b\xC3\xA9\r\n");
    EXPECT_THROW(sink.replaceLine(1, {u"x"}), EStringListError);
    EXPECT_THROW(sink.replaceLine(-1, {u"x"}), EStringListError);
}

// The registry is the one list of targets: one format per kind, in kind
// order, each found by its name.
TEST(Registry, HoldsEveryKindOnceUnderItsOwnName) {
    ASSERT_EQ(allFormats().size(), static_cast<size_t>(kTargetCount));
    QSet<QString> names, captions;
    for (size_t k = 0; k < allFormats().size(); ++k) {
        const TargetFormat* format = allFormats()[k];
        SCOPED_TRACE(format->cliName().toString().toStdString());
        EXPECT_EQ(static_cast<size_t>(format->kind()), k);
        EXPECT_EQ(&formatFor(format->kind()), format);
        EXPECT_EQ(formatByCliName(format->cliName()), format);
        names.insert(format->cliName().toString());
        captions.insert(format->caption().toString());
        EXPECT_TRUE(format->extension().startsWith(u'.'));
    }
    EXPECT_EQ(names.size(), kTargetCount);
    EXPECT_EQ(captions.size(), kTargetCount);
    EXPECT_EQ(formatByCliName(u"PLS"), nullptr);
    EXPECT_EQ(formatByCliName(u""), nullptr);
}

// The names and file conventions each target was designed with.
TEST(Registry, DescribesEachTargetAsDesigned) {
    const struct {
        TTargetKind kind;
        const char* cliName;
        const char* caption;
        const char* fileName;
        const char* extension;
        LineEnd lineEnd = LineEnd::CrLf;
        bool byteOrderMark = true;
        bool ansi = true;
        bool xml = false;
    } targets[] = {
        {TTargetKind::tkM3U, "m3u", "M3U Playlist", "playlist", ".m3u"},
        {TTargetKind::tkWebTV, "webtv", "WebTV", "webtv_usr", ".xml", LineEnd::CrLf, true, true,
         true},
        {TTargetKind::tkOpenBox, "openbox", "OpenBox", "internettv.feed", ".m3u"},
        {TTargetKind::tkOpenBoxSX, "openbox-sx", "OpenBox SX", "internettv.feed", ".m3u"},
        {TTargetKind::tkWizardHD, "wizard-hd", "Wizard HD", "iptv", ".txt"},
        {TTargetKind::tkAzBox, "azbox", "AzBox", "http_streams", ".txt"},
        {TTargetKind::tkPLS, "pls", "PLS Playlist", "playlist", ".pls"},
        {TTargetKind::tkM3U8, "m3u8", "M3U8 Playlist", "playlist", ".m3u8"},
        {TTargetKind::tkWMP, "wmp", "WMP Playlist", "playlist", ".wpl", LineEnd::CrLf, true, true,
         true},
        {TTargetKind::tkIPTVx, "iptvx", "IPTVx XML", "playlist", ".xml", LineEnd::CrLf, true, true,
         true},
        {TTargetKind::tkU2CRadio, "u2c-radio", "U2C Radio", nullptr, ".txt"},
        {TTargetKind::tkEnigma2, "enigma2", "Enigma2 Bouquet", "userbouquet.dorvane", ".tv",
         LineEnd::Lf, false, false, false},
        {TTargetKind::tkXSPF, "xspf", "XSPF Playlist", "playlist", ".xspf", LineEnd::CrLf, true,
         false, true},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.cliName);
        const TargetFormat& format = formatFor(t.kind);
        EXPECT_EQ(formatByCliName(QString::fromLatin1(t.cliName)), &format);
        EXPECT_EQ(format.caption(), QString::fromLatin1(t.caption));
        EXPECT_EQ(format.extension(), QString::fromLatin1(t.extension));
        if (t.fileName) {
            EXPECT_EQ(format.defaultFileName(), QString::fromLatin1(t.fileName));
        }
        EXPECT_EQ(format.converts(), t.kind != TTargetKind::tkM3U && t.kind != TTargetKind::tkM3U8);
        EXPECT_EQ(format.lineEnd(), t.lineEnd);
        EXPECT_EQ(format.utf8ByteOrderMark(), t.byteOrderMark);
        EXPECT_EQ(format.allowsAnsi(), t.ansi);
        EXPECT_EQ(format.isXml(), t.xml);
    }
}

TEST(SourceName, IsTheFileNameWithoutItsLastExtension) {
    const struct {
        QString path;
        const char16_t* name;
    } cases[] = {
        {QStringLiteral("/lists/russia.m3u"), u"russia"},
        {QStringLiteral("/lists/tv.backup.m3u8"), u"tv.backup"},
        {QStringLiteral("/lists/plain"), u"plain"},
        {QStringLiteral("/lists/Каналы.m3u"), u"Каналы"},
        // Nothing left to name it by.
        {QStringLiteral("/lists/.m3u"), u"Dorvane"},
        // A line break in a file name must not break the header line.
        {QStringLiteral("/lists/two\nlines\r.m3u"), u"two lines "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceName::ofFile(c.path).text(), QString::fromUtf16(c.name))
            << c.path.toStdString();
    EXPECT_EQ(SourceName().text(), u"Dorvane");
}

TEST(Registry, U2cRadioNamesFilesAfterTheDate) {
    EXPECT_EQ(U2cRadioFormat::fileNameForDate("05.03.2016"), u"05.03.2016.RadioList");
    EXPECT_EQ(U2cRadioFormat::fileNameForDate("3/5/16"), u"3.5.16.RadioList");
    EXPECT_EQ(U2cRadioFormat::fileNameForDate("a\\b:c*d?e\"f<g>h|i"),
              u"a.b.c.d.e.f.g.h.i.RadioList");
    const QString today = formatFor(TTargetKind::tkU2CRadio).defaultFileName();
    EXPECT_TRUE(today.endsWith(u".RadioList")) << today.toStdString();
    for (QChar c : QStringView(u"/\\:*?\"<>|"))
        EXPECT_FALSE(today.contains(c)) << today.toStdString();
}

} // namespace

namespace {

// What the channel's block and address tell, with the precedence of the
// headers: an #EXTVLCOPT line over an attribute over the address's suffix.
TEST(ChannelAttributes, TakesEachSourceWithItsPrecedence) {
    const struct {
        const char* what;
        const char16_t* block;
        const char16_t* address;
        QStringList expected; // address, logo, group, id, user agent, referer, origin
    } cases[] = {
        {"attributes of the name line",
         u"#EXTINF:-1 tvg-id=\"a.1\" tvg-logo=\"http://l/a.png\" group-title=\"News\" "
         u"user-agent=\"UA\" referrer=\"http://r/\",A",
         u"http://a/1",
         {"http://a/1", "http://l/a.png", "News", "a.1", "UA", "http://r/", ""}},
        {"option lines win over attributes, attributes over the suffix",
         u"#EXTINF:-1 http-user-agent=\"Attr\",A\n#EXTVLCOPT:http-user-agent=Opt\n"
         u"  #EXTVLCOPT:http-referer=http://opt/\n#EXTVLCOPT:http-origin=http://o",
         u"http://a/1|User-Agent=Suffix&Referer=http%3A%2F%2Fsuffix%2F",
         {"http://a/1", "", "", "", "Opt", "http://opt/", "http://o"}},
        {"the suffix is decoded and leaves the address",
         u"#EXTINF:-1,A",
         u"https://a/1?x=1|user-agent=Box%201.0&referer=http://r/&X-Other=1",
         {"https://a/1?x=1", "", "", "", "Box 1.0", "http://r/", ""}},
        {"a bar without pairs is part of the address",
         u"#EXTINF:-1,A",
         u"http://a/1|2",
         {"http://a/1|2", "", "", "", "", "", ""}},
        {"the group from #EXTGRP without group-title, not over it",
         u"#EXTINF:-1,A\n#EXTGRP:Films\n#EXTGRP:Later",
         u"http://a/1",
         {"http://a/1", "", "Films", "", "", "", ""}},
        {"an empty group-title stands",
         u"#EXTINF:-1 group-title=\"\",A\n#EXTGRP:Films",
         u"http://a/1",
         {"http://a/1", "", "", "", "", "", ""}},
        {"text lines between say nothing",
         u"#EXTINF:-1,A\nhttp://earlier\ntext=1",
         u"http://a/1",
         {"http://a/1", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        QString buffer;
        const auto attributes = channelAttributes(QStringView(c.block), QStringView(c.address));
        const QStringList got = {attributes.address.toString(),
                                 attributes.logo.toString(),
                                 attributes.group.toString(),
                                 attributes.tvgId.toString(),
                                 headerValue(attributes, Header::UserAgent, buffer).toString(),
                                 headerValue(attributes, Header::Referer, buffer).toString(),
                                 headerValue(attributes, Header::Origin, buffer).toString()};
        EXPECT_EQ(got, c.expected) << c.what;
        // The bytes give the same.
        const QByteArray block = QString::fromUtf16(c.block).toUtf8();
        const QByteArray address = QString::fromUtf16(c.address).toUtf8();
        QByteArray bytes;
        const auto fromBytes = channelAttributes(QByteArrayView(block), QByteArrayView(address));
        EXPECT_EQ(QString::fromUtf8(headerValue(fromBytes, Header::UserAgent, bytes)),
                  c.expected[4])
            << c.what;
        EXPECT_EQ(QString::fromUtf8(fromBytes.address), c.expected[0]) << c.what;
    }
}

// What a target that cannot hold headers or a logo counts: the converter's
// bytes (found a word at a time) must give what the walk along UTF-16 lines
// gives, on lines of attributes, quotes and line ends in any order.
TEST(LostParts, BytesAgreeWithTheLinesOnRandomBlocks) {
    static const char16_t* const kParts[] = {u"tvg-logo=\"",
                                             u"tvg-logo=\"\"",
                                             u"user-agent=\"",
                                             u"referrer=\"",
                                             u"\"",
                                             u"=",
                                             u"a",
                                             u"\u0416",
                                             u",",
                                             u"\n",
                                             u"\r\n",
                                             u"#EXTVLCOPT:http-origin=o",
                                             u" tvg-id=\"x\"",
                                             u"  #EXTVLCOPT:http-referer=r"};
    static const char16_t* const kAddresses[] = {u"http://a/1", u"http://a/1|User-Agent=U",
                                                 u"http://a/1|2"};
    quint32 seed = 2024;
    const auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
    for (int round = 0; round < 20000; ++round) {
        QString block = u"#EXTINF:-1 "_s;
        const int parts = static_cast<int>(next() % 24);
        for (int k = 0; k < parts; ++k)
            block += QStringView(kParts[next() % std::size(kParts)]);
        const QString address = QString::fromUtf16(kAddresses[next() % std::size(kAddresses)]);
        const LostParts lines = lostParts(QStringView(block), QStringView(address));
        const QByteArray blockBytes = block.toUtf8();
        const QByteArray addressBytes = address.toUtf8();
        const LostParts bytes = lostParts(QByteArrayView(blockBytes), QByteArrayView(addressBytes));
        ASSERT_EQ(bytes.headers, lines.headers) << block.toStdString();
        ASSERT_EQ(bytes.logo, lines.logo) << block.toStdString();
    }
}

// The bouquet as the receiver reads it: '%', ':' and controls escaped in
// the service line, headers after the address, a marker per group.
TEST(Enigma2, WritesServicesAsTheReceiverReadsThem) {
    const QStringList source = {
        "#EXTM3U",
        "#EXTINF:-1 group-title=\"News\",STVR: 24%",
        "#EXTVLCOPT:http-user-agent=Box/1.0 (x:y)",
        "#EXTVLCOPT:http-referrer=http://r/?a=%41",
        "http://a/ch=STVR%20%3A24",
        "#EXTINF:-1 group-title=\"News\",Two",
        "http://a/2#frag|User-Agent=UA",
        "#EXTINF:-1 group-title=\"Films\" user-agent=\"a&b\",Three",
        "http://a/3",
    };
    EXPECT_EQ(convertLines(TTargetKind::tkEnigma2, source).mid(1),
              (QStringList{
                  "#SERVICE 1:64:1:0:0:0:0:0:0:0::News",
                  "#DESCRIPTION News",
                  "#SERVICE 4097:0:1:0:0:0:0:0:0:0:http%3a//a/ch=STVR%2520%253A24"
                  "#User-Agent=Box/1.0 (x%3ay)&Referer=http%3a//r/?a=%2541:STVR%3a 24%25",
                  "#DESCRIPTION STVR: 24%",
                  "#SERVICE 4097:0:1:0:0:0:0:0:0:0:http%3a//a/2#frag&User-Agent=UA:Two",
                  "#DESCRIPTION Two",
                  "#SERVICE 1:64:2:0:0:0:0:0:0:0::Films",
                  "#DESCRIPTION Films",
                  "#SERVICE 4097:0:1:0:0:0:0:0:0:0:http%3a//a/3:Three",
                  "#DESCRIPTION Three",
              }));
    // A TAB, which every target writes as it stands, in lower-case hex; the
    // other controls are spaces before any target sees them.
    EXPECT_EQ(convertLines(TTargetKind::tkEnigma2, {"#EXTINF:-1,A\tB\x1f", "http://a/\x01"})[1],
              "#SERVICE 4097:0:1:0:0:0:0:0:0:0:http%3a//a/ :A%09B ");
}

// XSPF carries the logo as image and the headers as the player's options.
TEST(Xspf, WritesLogoAndHeaders) {
    const QStringList lines = convertLines(
        TTargetKind::tkXSPF, {"#EXTINF:-1 tvg-logo=\"http://l/a&b.png\",A",
                              "#EXTVLCOPT:http-user-agent=UA<1>", "http://a/1|Referer=http://r/"});
    EXPECT_TRUE(lines[1].contains("xmlns:vlc=\"http://www.videolan.org/vlc/playlist/ns/0/\""));
    EXPECT_EQ(lines.mid(3, 9),
              (QStringList{
                  "    <track>",
                  "      <title>A</title>",
                  "      <location>http://a/1</location>",
                  "      <image>http://l/a&amp;b.png</image>",
                  "      <extension application=\"http://www.videolan.org/vlc/playlist/0\">",
                  "        <vlc:option>http-user-agent=UA&lt;1&gt;</vlc:option>",
                  "        <vlc:option>http-referrer=http://r/</vlc:option>",
                  "      </extension>",
                  "    </track>",
              }));
}

} // namespace

namespace {

// A channel as the receiver takes it from a bouquet, or as the source
// gives it.
struct ReceivedChannel {
    QString address, name, group;
    QStringList headers; // "Name=Value", in the order User-Agent, Referer, Origin
    bool operator==(const ReceivedChannel&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReceivedChannel& c) {
    return out << c.address.toStdString() << " | " << c.name.toStdString() << " | "
               << c.group.toStdString() << " | " << c.headers.join(u' ').toStdString();
}

// The receiver's reading, written from its rules alone: a service line's
// fields split at ':', every %xx of the address and the name decoded, and
// what follows an http, https or rtsp address's first '#' its headers,
// "Name=Value" pairs joined by '&'; a marker service names the group.
std::vector<ReceivedChannel> receiverReading(const QStringList& bouquet) {
    const auto decoded = [](QStringView field) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(field.toUtf8()));
    };
    std::vector<ReceivedChannel> channels;
    QString group;
    for (const QString& line : bouquet) {
        if (!line.startsWith(u"#SERVICE "))
            continue;
        const QStringList fields = line.sliced(9).split(u':');
        EXPECT_EQ(fields.size(), 12) << line.toStdString();
        if (fields.size() != 12)
            continue;
        if (fields[0] == u"1" && fields[1] == u"64") {
            group = decoded(fields[11]);
            continue;
        }
        ReceivedChannel channel{decoded(fields[10]), decoded(fields[11]), group, {}};
        const bool headed = channel.address.startsWith(u"http://") ||
                            channel.address.startsWith(u"https://") ||
                            channel.address.startsWith(u"rtsp://");
        if (const qsizetype hash = channel.address.indexOf(u'#'); headed && hash >= 0) {
            channel.headers = channel.address.sliced(hash + 1).split(u'&');
            channel.address.truncate(hash);
        }
        channels.push_back(channel);
    }
    return channels;
}

// What the source says of each channel it converts (the text conversion's
// entries and the attributes of their blocks), as the receiver should get
// it; a header the receiver cannot take (one with '&', or for an address
// other than http, https or rtsp) is left out.
std::vector<ReceivedChannel> sourceChannels(const QStringList& source) {
    std::vector<ReceivedChannel> channels;
    Conversion conversion(formatFor(TTargetKind::tkEnigma2));
    QString group;
    for (const QString& line : source)
        conversion.processLine(line, [&](QStringView name, QStringView url, QStringView block) {
            const auto attributes = channelAttributes(block, url);
            if (!attributes.group.isEmpty())
                group = attributes.group.toString();
            // No control character reaches a target (playlist/ShownText.h).
            QString shownName, shownAddress;
            ReceivedChannel channel{shown::forTarget(attributes.address, shownAddress).toString(),
                                    shown::forTarget(name, shownName).toString(),
                                    group,
                                    {}};
            QString buffer;
            const bool headed = url.startsWith(u"http://") || url.startsWith(u"https://") ||
                                url.startsWith(u"rtsp://");
            for (const Header header : {Header::UserAgent, Header::Referer, Header::Origin}) {
                if (!headed)
                    break;
                const QString value = headerValue(attributes, header, buffer).toString();
                if (attributes.headerRank[size_t(header)] && !value.contains(u'&'))
                    channel.headers << headerName(header).toString() + QChar(u'=') + value;
            }
            channels.push_back(channel);
        });
    return channels;
}

QStringList linesOfFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

TEST(Enigma2, TheReceiverReadsTheGoldenBouquetsAsTheirSources) {
    const QDir data(QStringLiteral(DORVANE_TEST_DATA));
    int checked = 0;
    for (const QString& name : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bouquet = data.filePath(name + u"/expected/enigma2"_s);
        if (!QFile::exists(bouquet))
            continue;
        SCOPED_TRACE(name.toStdString());
        ++checked;
        EXPECT_EQ(receiverReading(linesOfFile(bouquet)),
                  sourceChannels(linesOfFile(data.filePath(name + u"/input.m3u"_s))));
    }
    EXPECT_GE(checked, 4);
}

TEST(Enigma2, TheReceiverReadsGeneratedBouquetsAsTheirSources) {
    const QStringList names = {u"News: 24/7"_s, u"100% Hits"_s,   u"Канал #1"_s,
                               u"a\x01z"_s,     u"Tom & Jerry"_s, u"%3a%25"_s};
    const QStringList addresses = {
        u"http://a.example/ch=STVR%20%3A24"_s,
        u"http://u:p%23w@b.example:8080/live/1.ts"_s,
        u"rtmp://c.example/app#key"_s,
        u"https://d.example/канал/?q=a b&x=1"_s,
        u"udp://@239.0.0.1:1234"_s,
        u"rtsp://[::1]:554/s|User-Agent=Box%201&Referer=http%3A%2F%2Fr%2F"_s};
    const QStringList options = {u""_s, u"#EXTVLCOPT:http-user-agent=Box/1.0 (a:b%)"_s,
                                 u"#EXTVLCOPT:http-referrer=https://r.example/?a=1"_s,
                                 u"#EXTVLCOPT:http-origin=https://o&x"_s};
    QRandomGenerator random(28);
    QStringList source = {u"#EXTM3U"_s};
    for (int k = 0; k < 200; ++k) {
        const QString group =
            random.bounded(3) ? u"Группа: %1%"_s.arg(random.bounded(4)) : QString();
        source << u"#EXTINF:-1%1,%2"_s.arg(group.isEmpty() ? QString()
                                                           : u" group-title=\"%1\""_s.arg(group),
                                           names[random.bounded(names.size())]);
        if (const QString option = options[random.bounded(options.size())]; !option.isEmpty())
            source << option;
        source << addresses[random.bounded(addresses.size())];
    }
    EXPECT_EQ(receiverReading(convertLines(TTargetKind::tkEnigma2, source)),
              sourceChannels(source));
}

} // namespace
