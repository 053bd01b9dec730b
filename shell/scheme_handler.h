#pragma once
#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace nv::shell {

// The app's own origin: norvane://app/ serves the embedded UI.
inline constexpr char kAppScheme[] = "norvane";
inline constexpr char kAppHost[] = "app";

inline constexpr char kContentSecurityPolicy[] =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; "
    "font-src 'self' data:; object-src 'none'; base-uri 'self'; frame-ancestors 'none'";

// Must run before QApplication is created.
void register_app_scheme();

QUrl app_url(const QString& path = QStringLiteral("/index.html"));
bool is_app_url(const QUrl& url);

// The value handed to QWebEngineUrlRequestJob::reply for a file. Qt 6.4 has no
// way to add response headers, but it copies the charset parameter verbatim
// into the raw header block, so every reply, whatever its type, carries the
// CSP as one more header line: a same-origin SVG, script or image opened as a
// document runs under the policy too, and no frame may embed it.
QByteArray reply_content_type(const QString& path);

// Maps a request path to the embedded file, or an empty string when the path
// leaves the asset root or names nothing.
QString resource_for_path(const QString& url_path);

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace nv::shell
