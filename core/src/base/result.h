#pragma once
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <variant>

#include "base/json.h"

namespace nv {

// One display text per failure; commands never reply with structured errors.
struct CommandError {
  std::string text;
};

// A value or a display text. Errors travel as values; nothing throws across modules.
// A failure type other than CommandError carries more than the text (`failure()`).
template <class T, class E = CommandError>
class Result {
 public:
  // Needed where a completion handler receives a result by value (asio's co_spawn).
  Result() requires std::is_default_constructible_v<T> = default;
  Result(T value) : v_(std::move(value)) {}
  Result(E error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  const std::string& error() const { return std::get<1>(v_).text; }
  const E& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

// Operations that produce nothing but may fail.
struct Done {};
using Status = Result<Done>;
inline Status ok_status() { return Done{}; }

inline CommandError fail(std::string text) { return CommandError{std::move(text)}; }

// What a command handler hands back: the JSON reply or the display text.
using CommandResult = Result<Json>;

}  // namespace nv
