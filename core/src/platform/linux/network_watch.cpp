/*
 * Watches for two events that may let errored tunnels reconnect: logind's PrepareForSleep signal
 * with false, sent on resume, and rtnetlink notifications that RouteNews judges as the network
 * coming back. start creates a GLib context and loop and a thread that runs them. On that thread,
 * run attaches both watches, logs which of them work, runs the loop, then removes the watches.
 * stop queues a quit on the loop, joins the thread and frees the loop and context. Each event
 * passes a ChangeCoalescer before the callback, which runs on the watcher thread.
 */
#include <gio/gio.h>
#include <glib-unix.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "base/log.h"
#include "platform/linux/native.h"
#include "platform/linux/rtnetlink.h"

namespace nv::platform::linux_impl {
namespace {

constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

// Returns the GError's message, or the fallback when there is no error or message, and frees the
// error, leaving the pointer null.
std::string take_error(GError*& error, const char* fallback) {
  std::string reason = error && error->message ? error->message : fallback;
  g_clear_error(&error);
  return reason;
}

// One thread runs a GLib loop of its own: logind's signal arrives on it and
// the rtnetlink socket is read on it, so neither touches the program's other loops.
class LinuxNetworkWatcher final : public NetworkWatcher {
 public:
  ~LinuxNetworkWatcher() override { stop(); }

  void start(NetworkChangeFn report) override {
    std::lock_guard lock(mutex_);
    // A second start while running is ignored and keeps the first callback.
    if (context_) return;
    report_ = std::move(report);
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // The thread is created last, after report_, context_ and loop_ are set, so run sees them
    // without taking the lock.
    thread_ = std::thread([this] { run(); });
  }

  void stop() override {
    std::thread thread;
    {
      std::lock_guard lock(mutex_);
      // A stop without a start, or a second stop, ends here.
      if (!context_) return;
      // A source, not a bare quit: the loop may not be running yet.
      GSource* quit = g_idle_source_new();
      g_source_set_callback(
          quit, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_,
          nullptr);
      g_source_attach(quit, context_);
      g_source_unref(quit);
      // The join happens outside the lock; context_ stays set until the thread has ended, so a
      // concurrent start still returns early.
      thread = std::move(thread_);
    }
    if (thread.joinable()) thread.join();
    // The loop and context are freed only after the thread ends, because run's unwatch and pop
    // still use them.
    std::lock_guard lock(mutex_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    loop_ = nullptr;
    context_ = nullptr;
  }

 private:
  void run() {
    // Makes this the thread-default context, so the signal subscription made below delivers its
    // callbacks to this loop.
    g_main_context_push_thread_default(context_);
    // Both watches are always tried; each gives an empty string on success or the reason it
    // failed, which selects one of the four log lines.
    const std::string no_sleep = watch_logind();
    const std::string no_routes = watch_routes();
    if (!no_sleep.empty() && !no_routes.empty())
      log::app()->warn("无法监听休眠唤醒（{}）与网络变化（{}）：隧道断线后只由 frpc 自行重试", no_sleep, no_routes);
    else if (!no_sleep.empty())
      log::app()->warn("无法监听休眠唤醒（{}）：只在网络变化时立即重连隧道", no_sleep);
    else if (!no_routes.empty())
      log::app()->warn("无法监听网络变化（{}）：只在休眠唤醒时立即重连隧道", no_routes);
    else
      log::app()->info("监听休眠唤醒与网络变化：网络恢复后立即重连隧道");
    // Blocks until stop's idle source quits the loop.
    g_main_loop_run(loop_);
    // The watches are removed on the thread that made them, before the context is popped.
    unwatch();
    g_main_context_pop_thread_default(context_);
  }

  // Empty when watching; else why not.
  std::string watch_logind() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!address) return take_error(error, "没有系统总线");
    // A private connection: the shared one would end the program if the bus went away.
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    bus_ = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error);
    g_free(address);
    if (!bus_) return take_error(error, "无法连接系统总线");
    // Any sender: a stray PrepareForSleep only brings errored tunnels' next attempt forward.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, nullptr, kLogindManager, "PrepareForSleep", kLogindPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer self) {
          // Defaults to TRUE, so a signal with unexpected parameters counts as going to sleep and
          // reports nothing.
          gboolean sleeping = TRUE;
          if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &sleeping);
          // Only the false value, sent when the system wakes, is reported.
          if (!sleeping) static_cast<LinuxNetworkWatcher*>(self)->changed(NetworkChange::Resumed);
        },
        this, nullptr);
    return {};
  }

  std::string watch_routes() {
    // Nonblocking, so read_routes can drain the socket until it is empty without stalling the
    // loop.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return std::strerror(errno);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Link, IPv4 and IPv6 address, and IPv4 and IPv6 route groups: the message kinds that
    // RouteNews reads.
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
      std::string why = std::strerror(errno);
      ::close(fd);
      return why;
    }
    // The descriptor is kept only after bind succeeds; when bind fails it is closed above instead.
    netlink_fd_ = fd;
    // Fires on this thread's context whenever a datagram is readable; the callback returns
    // G_SOURCE_CONTINUE, so the source stays until unwatch.
    routes_ = g_unix_fd_source_new(fd, G_IO_IN);
    g_source_set_callback(routes_, G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer self) {
                            static_cast<LinuxNetworkWatcher*>(self)->read_routes();
                            return gboolean(G_SOURCE_CONTINUE);
                          }),
                          this, nullptr);
    g_source_attach(routes_, context_);
    return {};
  }

  void read_routes() {
    // Aligned so the netlink headers can be read from the buffer in place.
    alignas(nlmsghdr) char buffer[16384];
    bool back = false;
    // Drains every queued datagram; the loop ends when recv returns 0 or any error other than
    // ENOBUFS and EINTR, such as EAGAIN once the queue is empty.
    for (;;) {
      const ssize_t got = ::recv(netlink_fd_, buffer, sizeof(buffer), 0);
      if (got > 0) {
        // network_back is called before the ||, so RouteNews updates its link state from every
        // datagram even after one has already said back.
        back = news_.network_back(buffer, static_cast<std::size_t>(got)) || back;
        continue;
      }
      // Notifications were dropped while we were slow: whatever they said may include a way back.
      if (got < 0 && errno == ENOBUFS) {
        back = true;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    // One report per wakeup, however many datagrams said back.
    if (back) changed(NetworkChange::NetworkBack);
  }

  void changed(NetworkChange change) {
    // The coalescer decides from the current time whether this change goes on; a refused change is
    // neither logged nor reported.
    if (!coalescer_.admit(ChangeCoalescer::Clock::now())) return;
    log::app()->info("{}：立即重连出错的隧道", change == NetworkChange::Resumed ? "系统已从睡眠中唤醒" : "网络已恢复");
    if (report_) report_(change);
  }

  void unwatch() {
    if (routes_) {
      g_source_destroy(routes_);
      g_source_unref(routes_);
      routes_ = nullptr;
    }
    // The descriptor is reset to -1, so a later unwatch does not close it twice.
    if (netlink_fd_ >= 0) ::close(netlink_fd_);
    netlink_fd_ = -1;
    if (bus_) {
      if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
      // The connection is private, so it is closed here before the last reference is dropped.
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
      bus_ = nullptr;
      subscription_ = 0;
    }
  }

  // Guards context_, loop_ and thread_ across start and stop.
  std::mutex mutex_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  // Set in start before the thread exists and afterwards read only by the watcher thread.
  NetworkChangeFn report_;
  // Below: the watcher thread's alone.
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  int netlink_fd_ = -1;
  GSource* routes_ = nullptr;
  // Keeps per-link state from one datagram to the next.
  RouteNews news_;
  ChangeCoalescer coalescer_;
};

}  // namespace

std::unique_ptr<NetworkWatcher> make_network_watcher() { return std::make_unique<LinuxNetworkWatcher>(); }

}  // namespace nv::platform::linux_impl
