/*
 * Serves the single loopback request the browser makes after sign-in by polling on one thread,
 * with no asio handlers. serve accepts every pending connection and pumps each non-blocking socket
 * until its buffer holds a line feed, then parses the text before it. Non-callbacks get 400 or 204
 * and are dropped. The first callback closes the listening socket and all other connections, gets
 * the success or failure page and ends the loop.
 */
#include "sso/listener.h"

#include <boost/asio/write.hpp>
#include <thread>
#include <vector>

#include "sso/callback_request.h"
#include "sso/result_page.h"

namespace nv::sso {
namespace {

using boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr size_t kChunk = 8192;
// A request line longer than this is not a browser coming back.
constexpr size_t kMaxLine = 16 * 1024;
// Browsers open idle speculative connections; they must not hold the real request up.
constexpr std::chrono::seconds kIdleConnection{10};
// Connections past this count are answered 400 as soon as they are accepted.
constexpr size_t kMaxConnections = 16;

// Best effort: a browser that went away does not matter any more.
void answer_and_close(tcp::socket& socket, const std::string& response) {
  boost::system::error_code ignored;
  // The write runs blocking so the whole response goes out. The socket then returns to
  // non-blocking, and the drain reads at most 16 chunks of 1024 bytes.
  socket.non_blocking(false, ignored);
  boost::asio::write(socket, boost::asio::buffer(response), ignored);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  // Unread request bytes would turn the close into a reset that hides the page.
  socket.non_blocking(true, ignored);
  char sink[1024];
  for (int i = 0; i < 16 && socket.read_some(boost::asio::buffer(sink), ignored) > 0;) ++i;
  socket.close(ignored);
}

void respond_status(tcp::socket& socket, int status) {
  // serve sends only 400 and 204 through here, so any status other than 400 gets the No Content
  // reason.
  const std::string reason = status == 400 ? "Bad Request" : "No Content";
  answer_and_close(socket, "HTTP/1.1 " + std::to_string(status) + " " + reason +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

void respond_html(tcp::socket& socket, bool success) {
  const std::string page = render_result_page(success);
  answer_and_close(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                               std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
}

}  // namespace

struct CallbackListener::Connection {
  explicit Connection(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;
  std::string received;
  // Set when the connection is accepted, so pump's idle limit counts from then, not from the last
  // byte received.
  Clock::time_point since = Clock::now();
};

CallbackListener::CallbackListener() : acceptor_(io_) {}

CallbackListener::~CallbackListener() {
  boost::system::error_code ignored;
  acceptor_.close(ignored);
}

Result<std::unique_ptr<CallbackListener>> CallbackListener::open() {
  std::unique_ptr<CallbackListener> listener(new CallbackListener());
  auto& acceptor = listener->acceptor_;
  boost::system::error_code ec;
  // Port 0 lets the system choose. The non-blocking acceptor makes accept in serve return at once
  // when nothing is pending.
  const tcp::endpoint loopback(boost::asio::ip::make_address_v4("127.0.0.1"), 0);
  acceptor.open(loopback.protocol(), ec);
  if (!ec) acceptor.bind(loopback, ec);
  if (!ec) acceptor.listen(128, ec);
  if (ec) return fail("本地端口监听失败：" + ec.message());
  const auto local = acceptor.local_endpoint(ec);
  if (ec) return fail("读取本地端口失败：" + ec.message());
  listener->port_ = local.port();
  acceptor.non_blocking(true, ec);
  if (ec) return fail("设置监听模式失败：" + ec.message());
  return listener;
}

CallbackListener::Progress CallbackListener::pump(Connection& connection) {
  char chunk[kChunk];
  for (;;) {
    boost::system::error_code ec;
    const size_t n = connection.socket.read_some(boost::asio::buffer(chunk), ec);
    // would_block only means nothing more can be read now; the idle check below then decides
    // whether to keep waiting.
    if (ec == boost::asio::error::would_block) break;
    // A peer that hangs up before a whole line has not sent a request.
    if (ec) return Progress::Broken;
    connection.received.append(chunk, n);
    // Any line feed ends reading, even if more bytes follow it. The size limit is checked only
    // while no line feed has arrived.
    if (connection.received.find('\n') != std::string::npos) return Progress::LineReady;
    if (connection.received.size() > kMaxLine) return Progress::Broken;
  }
  if (Clock::now() - connection.since > kIdleConnection) return Progress::Broken;
  return Progress::Waiting;
}

ListenOutcome CallbackListener::serve(std::string_view expected_state, const std::atomic<bool>& cancel,
                                      Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  std::vector<std::unique_ptr<Connection>> connections;
  boost::system::error_code ignored;

  while (!cancel.load()) {
    // The deadline is fixed once on entry, so limit bounds the whole wait, not each pass.
    if (Clock::now() > deadline) {
      acceptor_.close(ignored);
      return {ListenOutcome::Kind::TimedOut, {}, {}};
    }
    bool progressed = false;
    for (;;) {
      tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec) break;
      progressed = true;
      if (connections.size() >= kMaxConnections) {
        respond_status(socket, 400);
        continue;
      }
      socket.non_blocking(true, ec);
      connections.push_back(std::make_unique<Connection>(std::move(socket)));
    }

    for (size_t i = 0; i < connections.size();) {
      Connection& connection = *connections[i];
      const Progress progress = pump(connection);
      if (progress == Progress::Waiting) {
        ++i;
        continue;
      }
      progressed = true;
      // The connection is moved out before it is erased, and i is not advanced, so the element
      // shifted into slot i is pumped next.
      std::unique_ptr<Connection> done = std::move(connections[i]);
      connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
      if (progress == Progress::Broken) {
        respond_status(done->socket, 400);
        continue;
      }
      const std::string_view received = done->received;
      // Only the text before the first line feed is parsed; a trailing '\r' counts as whitespace
      // for request_target.
      const CallbackRequest request = parse_callback_request_line(received.substr(0, received.find('\n')));
      if (request.kind != RequestKind::Callback) {
        respond_status(done->socket, request.kind == RequestKind::BadRequest ? 400 : 204);
        continue;
      }
      // One callback only: shut the port before answering so nothing else gets in.
      acceptor_.close(ignored);
      for (auto& other : connections) other->socket.close(ignored);
      const auto refusal = judge_callback(request.params, expected_state);
      // The success page is sent only when judge_callback found nothing to refuse; a refused
      // callback still ends serving.
      respond_html(done->socket, !refusal);
      if (refusal) return {ListenOutcome::Kind::Refused, *refusal, {}};
      return {ListenOutcome::Kind::Code, {}, *request.params.code};
    }
    // Sleeping only after a pass with no accept and no finished connection keeps busy bursts from
    // waiting kPollInterval.
    if (!progressed) std::this_thread::sleep_for(kPollInterval);
  }
  acceptor_.close(ignored);
  return {ListenOutcome::Kind::Cancelled, {}, {}};
}

}  // namespace nv::sso
