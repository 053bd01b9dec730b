#include "scheme_handler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace nv::shell {
namespace {
constexpr char kAssetRoot[] = ":/ui";

QByteArray mime_for(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  static const QHash<QString, QByteArray> known = {
      {"html", "text/html"},       {"js", "text/javascript"},  {"mjs", "text/javascript"},
      {"css", "text/css"},         {"json", "application/json"}, {"svg", "image/svg+xml"},
      {"png", "image/png"},        {"ico", "image/x-icon"},    {"woff2", "font/woff2"},
      {"woff", "font/woff"},       {"ttf", "font/ttf"},        {"webp", "image/webp"},
  };
  if (auto it = known.find(suffix); it != known.end()) return it.value();
  return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
}
}  // namespace

void register_app_scheme() {
  QWebEngineUrlScheme scheme(kAppScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure: the page is a secure context. Not local: local content may read
  // file: URLs, and the page needs nothing outside its own origin.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl app_url(const QString& path) {
  QUrl url;
  url.setScheme(kAppScheme);
  url.setHost(kAppHost);
  url.setPath(path);
  return url;
}

bool is_app_url(const QUrl& url) {
  return url.scheme() == QLatin1String(kAppScheme) && url.host() == QLatin1String(kAppHost);
}

QByteArray reply_content_type(const QString& path) {
  // Qt lower-cases the whole value; every directive and keyword of the policy already is.
  // The charset means nothing to images and fonts, and the embedded text is UTF-8.
  return mime_for(path) + "; charset=utf-8\nContent-Security-Policy: " + kContentSecurityPolicy;
}

QString resource_for_path(const QString& url_path) {
  QString path = url_path.isEmpty() || url_path == QLatin1String("/") ? QStringLiteral("/index.html") : url_path;
  if (!path.startsWith('/')) return {};
  const QString clean = QDir::cleanPath(path);
  if (clean.contains(QLatin1String("..")) || !clean.startsWith('/')) return {};
  const QString resource = QLatin1String(kAssetRoot) + clean;
  const QFileInfo info(resource);
  return info.exists() && info.isFile() ? resource : QString();
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  if (!is_app_url(url)) {
    job->fail(QWebEngineUrlRequestJob::UrlInvalid);
    return;
  }
  const QString resource = resource_for_path(url.path(QUrl::FullyDecoded));
  if (resource.isEmpty()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* file = new QFile(resource);
  if (!file->open(QIODevice::ReadOnly)) {
    delete file;
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  // The engine reads the device after this returns; it lives as long as the job.
  connect(job, &QObject::destroyed, file, &QObject::deleteLater);
  job->reply(reply_content_type(resource), file);
}

}  // namespace nv::shell
