#include "playlist/WebAddress.h"

#include "playlist/Errors.h"
#include "playlist/FileName.h"
#include "playlist/SystemError.h"

#include <QChar>

#include <algorithm>
#include <array>

namespace dorvane {

namespace {

const QString kHidden = QStringLiteral("***");

bool isSecretParameter(QStringView encodedName) {
    static constexpr std::array<QStringView, 11> kNames = {
        u"password", u"pass",    u"pwd",    u"passwd", u"token", u"access_token",
        u"key",      u"api_key", u"apikey", u"secret", u"auth"};
    const QString name = QUrl::fromPercentEncoding(encodedName.toUtf8());
    return std::any_of(kNames.begin(), kNames.end(), [&](QStringView secret) {
        return name.compare(secret, Qt::CaseInsensitive) == 0;
    });
}

// Appends the query (without its "?") with the secret parameters' values
// hidden.
void appendMaskedQuery(QString& out, QStringView query) {
    bool first = true;
    for (QStringView parameter : query.split(u'&')) {
        if (!first)
            out += u'&';
        first = false;
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals >= 0 && isSecretParameter(parameter.first(equals))) {
            out += parameter.first(equals + 1);
            out += kHidden;
        } else {
            out += parameter;
        }
    }
}

// True when a password written raw may reach past the authority that
// "://" begins, the authority itself holding no "@": the address cannot be
// parsed at all, or it parses only by reading the password's start as a
// port ("http://u:123/ss@h/" is host u, port 123). Its "/", "?" or "#" ended
// the authority early; an "@" after it ended the user part.
bool passwordMayGoOn(QStringView address, qsizetype authorityStart, qsizetype authorityEnd) {
    if (address.indexOf(u'@', authorityEnd) < 0)
        return false;
    if (!QUrl(address.toString()).isValid())
        return true;
    if (!address.sliced(authorityStart, authorityEnd - authorityStart).contains(u':') ||
        authorityEnd == address.size())
        return false;
    if (address[authorityEnd] != u'/')
        return true; // "?" or "#" right after the port
    // "/": an "@" in the path, before any query or fragment.
    qsizetype pathEnd = authorityEnd;
    while (pathEnd < address.size() && address[pathEnd] != u'?' && address[pathEnd] != u'#')
        ++pathEnd;
    return address.sliced(authorityEnd, pathEnd - authorityEnd).contains(u'@');
}

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

QString maskedAddress(QStringView address) {
    QString out;
    out.reserve(address.size() + 8);
    qsizetype pos = 0;

    // The user part: "scheme://user:password@host".
    const qsizetype schemeEnd = address.indexOf(u"://");
    qsizetype authorityEnd = 0;
    if (schemeEnd >= 0) {
        const qsizetype authorityStart = schemeEnd + 3;
        authorityEnd = authorityStart;
        while (authorityEnd < address.size() && address[authorityEnd] != u'/' &&
               address[authorityEnd] != u'?' && address[authorityEnd] != u'#')
            ++authorityEnd;
        const QStringView authority = address.sliced(authorityStart, authorityEnd - authorityStart);
        // An "@" written unencoded inside the password still ends up hidden:
        // the last one ends the user part.
        const qsizetype at = authority.lastIndexOf(u'@');
        const qsizetype colon = at >= 0 ? authority.first(at).indexOf(u':') : -1;
        if (colon >= 0 && colon + 1 < at) {
            out += address.first(authorityStart + colon + 1);
            out += kHidden;
            pos = authorityStart + at;
        } else if (at < 0 && passwordMayGoOn(address, authorityStart, authorityEnd)) {
            const qsizetype last = address.lastIndexOf(u'@');
            out += address.first(authorityStart);
            out += kHidden;
            pos = last;
            authorityEnd = last;
        }
    }

    // The query: from the first "?" after the host up to the fragment.
    const qsizetype queryStart = address.indexOf(u'?', authorityEnd);
    if (queryStart < 0) {
        out += address.sliced(pos);
        return visibleText(out);
    }
    qsizetype fragment = address.indexOf(u'#', queryStart);
    if (fragment < 0)
        fragment = address.size();
    out += address.sliced(pos, queryStart + 1 - pos);
    appendMaskedQuery(out, address.sliced(queryStart + 1, fragment - queryStart - 1));
    out += address.sliced(fragment);
    return visibleText(out);
}

QString maskedAddress(const QUrl& url) {
    return maskedAddress(url.toString());
}

bool isWebScheme(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == u"http" || scheme == u"https";
}

bool looksLikeAddress(QStringView text) {
    // RFC 3986: a letter, then letters, digits, "+", "-" or ".".
    if (text.isEmpty() || !isAsciiLetter(text[0]))
        return false;
    for (qsizetype k = 1; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c == u':')
            return text.sliced(k).startsWith(u"://");
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return false;
}

QUrl webAddressIn(QStringView text) {
    const QStringView trimmed = text.trimmed();
    if (!trimmed.startsWith(u"http://", Qt::CaseInsensitive) &&
        !trimmed.startsWith(u"https://", Qt::CaseInsensitive))
        return {};
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isSpace(); }))
        return {};
    const QUrl url(trimmed.toString());
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url;
}

QString fileOfAddress(QStringView text) {
    const QStringView trimmed = text.trimmed();
    if (!trimmed.startsWith(u"file:", Qt::CaseInsensitive) ||
        std::any_of(trimmed.begin(), trimmed.end(),
                    [](QChar c) { return c == u'\n' || c == u'\r'; }))
        return {};
    const QUrl url(trimmed.toString());
    if (!url.isValid() || url.path().isEmpty())
        throw EFOpenError(cannotOpenUrlText(trimmed, QStringLiteral("Not a valid address")));
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0)
        throw EFOpenError(cannotOpenUrlText(
            trimmed,
            QStringLiteral("Only files on this computer can be opened, not on %1").arg(host)));
    return localFileOf(url);
}

QUrl parseWebAddress(QStringView text) {
    const QStringView trimmed = text.trimmed();
    const QUrl url(trimmed.toString());
    if (trimmed.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        throw EFOpenError(cannotOpenUrlText(trimmed, QStringLiteral("Not a valid address")));
    if (!isWebScheme(url))
        throw EFOpenError(cannotOpenUrlText(
            trimmed, QStringLiteral("Only http:// and https:// addresses can be opened, not %1:")
                         .arg(url.scheme())));
    if (url.host().isEmpty())
        throw EFOpenError(cannotOpenUrlText(trimmed, QStringLiteral("The address names no host")));
    return url;
}

QString bouquetNameOf(const QUrl& url) {
    QString name = url.fileName(QUrl::FullyDecoded);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return name.isEmpty() ? QStringLiteral("Dorvane") : name;
}

QString cannotOpenUrlText(const QUrl& url, const QString& reason) {
    return cannotOpenUrlText(url.toString(), reason);
}

QString cannotOpenUrlText(QStringView address, const QString& reason) {
    return QStringLiteral("Cannot open URL \"%1\". %2").arg(maskedAddress(address), reason);
}

QString noChannelsAtUrlText(const QUrl& url) {
    return QStringLiteral("No channels found in \"%1\"").arg(maskedAddress(url));
}

} // namespace dorvane
