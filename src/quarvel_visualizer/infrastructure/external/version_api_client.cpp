#include "quarvel_visualizer/infrastructure/external/version_api_client.hpp"

#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

#include "quarvel_visualizer/infrastructure/persistence/python_json.hpp"
#include "quarvel_visualizer/support/unicode.hpp"

#ifndef QV_VERSION_SERVICE_URL
#error "QV_VERSION_SERVICE_URL is set by the build"
#endif

namespace quarvel_visualizer::infrastructure {

const std::string_view VersionApiClient::DEFAULT_BASE_URL = QV_VERSION_SERVICE_URL;

struct VersionApiClient::PendingCall {
  QNetworkReply* reply = nullptr;
  bool cancelled = false;
};

namespace {

constexpr std::string_view LOG_URL_ERROR = "Version check URL error: %s";

std::string without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return std::string(text);
}

QUrl version_url(const std::string& base_url) {
  const std::string address = base_url + "/version";
  QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) throw std::invalid_argument("unknown url type: '" + address + "'");
  return url;
}

// A name in the ".invalid" domain never resolves (RFC 6761): asking the resolver would only send
// a query out for nothing, and a proxy would be handed the name to look up in its turn.
bool never_resolves(const QUrl& url) {
  QString host = url.host();
  if (host.endsWith(QLatin1Char('.'))) host.chop(1);
  return host.compare(QLatin1String("invalid"), Qt::CaseInsensitive) == 0 ||
         host.endsWith(QLatin1String(".invalid"), Qt::CaseInsensitive);
}

// Strict UTF-8, as the service's replies are specified: a byte that starts no valid sequence
// fails, and so does a byte-order mark, which the JSON parser would otherwise skip.
nlohmann::ordered_json parse_reply(const QByteArray& body) {
  const std::string_view text(body.constData(), static_cast<std::size_t>(body.size()));
  if (const auto invalid = support::first_invalid_utf8(text))
    throw std::runtime_error("'utf-8' codec can't decode byte in position " + std::to_string(invalid->start));
  if (text.starts_with("\xEF\xBB\xBF")) throw std::runtime_error("Unexpected UTF-8 BOM");
  return parse_python_json(text, MAX_JSON_NESTING);
}

std::runtime_error oversized_reply() {
  return std::runtime_error("reply larger than " + std::to_string(VersionApiClient::MAX_REPLY_BYTES) + " bytes");
}

// Qt reports its transfer time-out as a cancel; a cancel of ours has been told apart before.
std::string failure_text(const QNetworkReply& reply) {
  if (reply.error() == QNetworkReply::OperationCanceledError) return "timed out";
  return reply.errorString().toStdString();
}

}  // namespace

VersionApiClient::VersionApiClient(std::string_view base_url, int timeout, support::Logger* logger)
    : base_url(without_trailing_slashes(base_url)),
      timeout(timeout),
      logger(logger ? *logger : support::get_logger(LOGGER_NAME)) {}

VersionApiClient::~VersionApiClient() = default;

VersionCheckResult VersionApiClient::check_version() {
  const QUrl url = version_url(base_url);
  if (never_resolves(url)) {
    // What the resolver would have answered, without asking it.
    logger.error(LOG_URL_ERROR, "Host " + url.host().toStdString() + " not found");
    return {false, nullptr};
  }
  QNetworkRequest request(url);
  request.setTransferTimeout(timeout * 1000);
  request.setSslConfiguration(QSslConfiguration::defaultConfiguration());

  QNetworkAccessManager manager;  // owns the reply, so the reply is closed on every way out
  QEventLoop loop;
  PendingCall call;
  call.reply = manager.get(request);
  // Qt stops taking data off the connection once this much waits unread.
  call.reply->setReadBufferSize(MAX_REPLY_BYTES);
  bool request_sent = false;
  QByteArray body;
  bool oversized = false;
  const auto give_up_beyond_the_limit = [&call, &oversized](qint64 size) {
    if (size <= MAX_REPLY_BYTES || oversized) return;
    oversized = true;
    call.reply->abort();
  };
  QObject::connect(call.reply, &QNetworkReply::requestSent, &loop, [&request_sent] { request_sent = true; });
  QObject::connect(call.reply, &QNetworkReply::metaDataChanged, &loop, [&call, give_up_beyond_the_limit] {
    bool announced = false;
    const qint64 length = call.reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    if (announced) give_up_beyond_the_limit(length);
  });
  QObject::connect(call.reply, &QNetworkReply::readyRead, &loop, [&call, &body, &oversized, give_up_beyond_the_limit] {
    if (oversized) return;
    body += call.reply->readAll();
    give_up_beyond_the_limit(body.size());
  });
  QObject::connect(call.reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  {
    const std::lock_guard lock(pending_mutex_);
    pending_.push_back(&call);
    call.cancelled = cancelled_;
  }
  if (!call.cancelled && !call.reply->isFinished()) loop.exec();
  bool cancelled = false;
  {
    const std::lock_guard lock(pending_mutex_);
    pending_.erase(std::find(pending_.begin(), pending_.end(), &call));
    cancelled = call.cancelled;
  }

  QNetworkReply& reply = *call.reply;
  if (cancelled) {
    logger.info("Version check cancelled");
    return {false, nullptr};
  }
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
    logger.error("Version check HTTP error %s", status.toInt());
    return {false, nullptr};
  }
  if (reply.error() != QNetworkReply::NoError && !request_sent) {
    logger.error(LOG_URL_ERROR, failure_text(reply));
    return {false, nullptr};
  }
  try {
    if (oversized) throw oversized_reply();
    if (reply.error() != QNetworkReply::NoError) throw std::runtime_error(failure_text(reply));
    body += reply.readAll();
    if (body.size() > MAX_REPLY_BYTES) throw oversized_reply();
    return {true, parse_reply(body)};
  } catch (const std::exception& error) {
    logger.exception("Version check request error: %s", error.what());
    return {false, nullptr};
  }
}

void VersionApiClient::cancel() {
  const std::lock_guard lock(pending_mutex_);
  cancelled_ = true;
  for (PendingCall* call : pending_) {
    call->cancelled = true;
    // The reply belongs to the calling thread's event loop, so it is aborted there.
    QMetaObject::invokeMethod(call->reply, &QNetworkReply::abort, Qt::QueuedConnection);
  }
}

bool VersionApiClient::cancelled() const {
  const std::lock_guard lock(pending_mutex_);
  return cancelled_;
}

}  // namespace quarvel_visualizer::infrastructure
