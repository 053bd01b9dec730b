#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <type_traits>

namespace nv {

// A parameter, not a lambda capture: a coroutine lambda's captures die with the
// lambda object while its frame lives on.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> call_now(F fn) {
  co_return fn();
}

// Runs a blocking call (curl, libsecret) on the blocking workers and resumes the
// awaiting coroutine on its own executor. `fn` must not throw.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> run_blocking(boost::asio::thread_pool& pool, F fn) {
  co_return co_await boost::asio::co_spawn(pool.get_executor(), call_now(std::move(fn)), boost::asio::use_awaitable);
}

}  // namespace nv
