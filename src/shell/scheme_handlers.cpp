/*
 * Registers three custom schemes with the web engine and installs a handler for each on a profile.
 * A handler takes the encoded path of a request, asks the app::web functions what it maps to, and
 * finishes the job with a reply or an error. Page and packaged media answers come from a body held
 * in memory, while local files are read from disk through an open file. Registration has to come
 * before installation.
 */
#include "shell/scheme_handlers.h"

#include "app/web/bundled_asset_server.h"
#include "app/web/embedded_assets.h"
#include "app/web/local_file_server.h"
#include "app/web/page_server.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace zorlan::shell {
namespace {

// This engine's scheme replies carry a content type and a body only: no status codes with
// bodies and no response headers. Success becomes a reply; every failure the matching error.
void answer(QWebEngineUrlRequestJob* job, const app::web::SchemeResponse& response) {
  if (response.status != 200) {
    switch (response.status) {
    case 400:
      job->fail(QWebEngineUrlRequestJob::UrlInvalid);
      return;
    case 403:
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    case 404:
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    default:
      // Other statuses, 500 or even 206 for example, become a general failure.
      job->fail(QWebEngineUrlRequestJob::RequestFailed);
      return;
    }
  }
  const std::string* type = response.header("Content-Type");
  // A seekable buffer lets the engine answer range requests itself.
  auto* body = new QBuffer(job);
  // QBuffer ignores setData once it is open, so the data goes in first. The job is the buffer's
  // parent and frees it.
  body->setData(QByteArray::fromStdString(response.body));
  body->open(QIODevice::ReadOnly);
  // A response without a Content-Type header goes out as plain bytes.
  job->reply(type ? QByteArray::fromStdString(*type)
                  : QByteArrayLiteral("application/octet-stream"),
             body);
}

// Percent escapes stay in place and the query is left out: "/a%20b.png?x=1" gives "/a%20b.png".
std::string url_path(const QWebEngineUrlRequestJob* job) {
  return job->requestUrl().path(QUrl::FullyEncoded).toStdString();
}

class PageHandler final : public QWebEngineUrlSchemeHandler {
public:
  explicit PageHandler(const app::web::EmbeddedAssets& assets, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    answer(job, app::web::serve_page(assets_, url_path(job)));
  }

private:
  // Held by reference, so the assets must outlive this handler, which the profile owns.
  const app::web::EmbeddedAssets& assets_;
};

class BundledAssetHandler final : public QWebEngineUrlSchemeHandler {
public:
  BundledAssetHandler(core::Result<std::filesystem::path> resources, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), resources_(std::move(resources)) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    answer(job, app::web::serve_bundled_asset(resources_, url_path(job)));
  }

private:
  // May hold an error instead of a folder; it is passed on as it is with every request.
  core::Result<std::filesystem::path> resources_;
};

class LocalFileHandler final : public QWebEngineUrlSchemeHandler {
public:
  LocalFileHandler(app::web::LocalFileScope scope, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), scope_(std::move(scope)) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const auto target = app::web::resolve_local_file(scope_, url_path(job));
    // Only the status matters here: answer turns it into the job's error without reading the empty
    // body.
    if (target.status != 200) {
      answer(job, app::web::SchemeResponse{target.status, {}, {}});
      return;
    }
    // The file itself, not a copy: long videos stay seekable.
    auto* file = new QFile(QString::fromStdString(target.file.string()), job);
    // The file can vanish or be unreadable after it was resolved; the page then sees it as not
    // found.
    if (!file->open(QIODevice::ReadOnly)) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    job->reply(QByteArray::fromStdString(target.content_type), file);
  }

private:
  app::web::LocalFileScope scope_;
};

void register_scheme(const char* name) {
  QWebEngineUrlScheme scheme(name);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

} // namespace

void register_url_schemes() {
  register_scheme(kAppScheme);
  register_scheme(kBundledAssetScheme);
  register_scheme(kLocalFileScheme);
}

void install_scheme_handlers(QWebEngineProfile& profile, const app::web::EmbeddedAssets& page,
                             SchemeFolders folders) {
  profile.installUrlSchemeHandler(kAppScheme, new PageHandler(page, &profile));
  app::web::LocalFileScope scope;
  // Copied here because folders.resources is moved into the bundled asset handler below. If the
  // folder is unknown, resources_dir keeps its default value.
  if (folders.resources) {
    scope.resources_dir = *folders.resources;
  }
  scope.data_dir = folders.data;
  profile.installUrlSchemeHandler(kBundledAssetScheme,
                                  new BundledAssetHandler(std::move(folders.resources), &profile));
  profile.installUrlSchemeHandler(kLocalFileScheme, new LocalFileHandler(scope, &profile));
}

} // namespace zorlan::shell
