#pragma once

#include <QNetworkProxy>
#include <QString>

namespace dorvane {

// The window's downloads go through the proxy the system's settings give
// (Qt's view of them) for an address whose scheme the environment names no
// proxy for; curl's environment variables come first, and no_proxy holds
// for both. Called once at the start.
void useSystemProxies();

// A proxy as curl writes one: "http://user:pass@host:3128",
// "socks5h://host:1080"; empty for none (a direct connection).
QString curlProxyText(const QNetworkProxy& proxy);

} // namespace dorvane
