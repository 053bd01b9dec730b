#pragma once
#include <functional>
#include <memory>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace nv {

// Awaits one value that `subscribe` hands to the callback it is given, possibly at once
// and from any thread. The awaiting coroutine resumes on its own executor, never inline.
template <class T, class Subscribe>
boost::asio::awaitable<T> await_callback(Subscribe subscribe) {
  auto initiate = [](auto handler, Subscribe subscribe) {
    using Handler = decltype(handler);
    auto executor = boost::asio::get_associated_executor(handler);
    auto held = std::make_shared<Handler>(std::move(handler));
    auto work = std::make_shared<boost::asio::executor_work_guard<decltype(executor)>>(boost::asio::make_work_guard(executor));
    subscribe(std::function<void(const T&)>([held, work](const T& value) {
      boost::asio::post(work->get_executor(), [held, work, value]() mutable {
        work->reset();
        std::move(*held)(std::move(value));
      });
    }));
  };
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void(T)>(std::move(initiate), boost::asio::use_awaitable,
                                                                                    std::move(subscribe));
}

}  // namespace nv
