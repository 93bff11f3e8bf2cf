#pragma once

// A web server on 127.0.0.1 for the tests of the version client: it answers every request with
// what the test set, records the request lines, and serves TLS when given a certificate. It runs
// on the thread that made it, so the calls under test run on a worker (run_on_worker).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv_test {

class LocalHttpServer {
 public:
  // Plain HTTP, or TLS with `tls` (certificate and key set).
  explicit LocalHttpServer(std::optional<QSslConfiguration> tls = std::nullopt) {
    if (tls) {
      auto* server = new QSslServer();
      server->setSslConfiguration(*tls);
      server_.reset(server);
    } else {
      server_ = std::make_unique<QTcpServer>();
    }
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] { accept(); });
    if (!server_->listen(QHostAddress::LocalHost)) throw std::runtime_error("cannot listen on 127.0.0.1");
  }

  // The whole response, written once the request's headers are in, after which the connection
  // closes. Without one the server stays silent and keeps the connection open; a response set
  // later is then written to the requests held so far.
  void set_response(QByteArray response, bool close_after = true) {
    response_ = std::move(response);
    close_after_ = close_after;
    for (const QPointer<QTcpSocket>& socket : held_) {
      if (socket) reply(socket);
    }
    held_.clear();
  }
  // A response of `head` (status line and headers) and then `filler` over and over, written as
  // fast as the client takes it, until `bound` bytes have gone out or the client has gone.
  void set_streamed_response(QByteArray head, QByteArray filler, qint64 bound) {
    stream_ = Stream{std::move(filler), bound};
    set_response(std::move(head), false);
  }
  // What the server has written so far of all its responses.
  qint64 bytes_written() const { return bytes_written_; }
  // Whether a streamed response went out to its bound.
  bool stream_reached_its_bound() const { return stream_reached_its_bound_; }

  // A complete response with this status and body (and a Content-Length).
  static QByteArray response(int status, const QByteArray& body) {
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

  std::string url(const std::string& path) const {
    return std::string(tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(server_->serverPort()) + path;
  }
  const std::vector<QByteArray>& request_lines() const { return request_lines_; }

 private:
  bool tls() const { return dynamic_cast<QSslServer*>(server_.get()) != nullptr; }

  void accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      auto received = std::make_shared<QByteArray>();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
        received->append(socket->readAll());
        const qsizetype end = received->indexOf("\r\n\r\n");
        if (end < 0 || received->isEmpty()) return;
        request_lines_.push_back(received->left(received->indexOf("\r\n")));
        received->clear();
        if (!response_) {
          held_.emplace_back(socket);
          return;
        }
        reply(socket);
      });
    }
  }

  void reply(QTcpSocket* socket) {
    bytes_written_ += socket->write(*response_);
    if (stream_) {
      QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { stream_more(socket); });
      stream_more(socket);
    }
    if (close_after_) socket->disconnectFromHost();
  }

  // Keeps a few fillers queued on the socket, so that the client sets the pace.
  void stream_more(QTcpSocket* socket) {
    while (socket->bytesToWrite() < 4 * stream_->filler.size()) {
      if (bytes_written_ >= stream_->bound) {
        stream_reached_its_bound_ = true;
        socket->disconnectFromHost();
        return;
      }
      bytes_written_ += socket->write(stream_->filler);
    }
  }

  struct Stream {
    QByteArray filler;
    qint64 bound = 0;
  };

  std::unique_ptr<QTcpServer> server_;
  std::optional<QByteArray> response_;
  bool close_after_ = true;
  std::vector<QByteArray> request_lines_;
  std::vector<QPointer<QTcpSocket>> held_;
  std::optional<Stream> stream_;
  qint64 bytes_written_ = 0;
  bool stream_reached_its_bound_ = false;
};

// Serves this thread's events (the local server's) until `done` holds; false after `bound`.
inline bool serve_until(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(60)) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > std::chrono::milliseconds(bound).count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Runs `call` on a thread of its own while this thread serves its events, and gives what it
// returned; throws when it has not ended after a generous bound.
template <class F>
auto run_on_worker(F call) {
  auto result = std::async(std::launch::async, std::move(call));
  if (!serve_until([&] { return result.wait_for(std::chrono::milliseconds(2)) == std::future_status::ready; }))
    throw std::runtime_error("the worker did not end");
  return result.get();
}

}  // namespace qv_test
