#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace nv::auth {

// Runs a blocking call (curl, libsecret) on the blocking workers and resumes the
// awaiting coroutine on its own executor. `fn` must not throw.
template <class F>
auto run_blocking(boost::asio::thread_pool& pool, F fn) -> boost::asio::awaitable<decltype(fn())> {
  using R = decltype(fn());
  co_return co_await boost::asio::co_spawn(
      pool.get_executor(), [fn = std::move(fn)]() mutable -> boost::asio::awaitable<R> { co_return fn(); },
      boost::asio::use_awaitable);
}

}  // namespace nv::auth
