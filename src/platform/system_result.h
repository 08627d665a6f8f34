// What a request to the system gives back: a value, or the system's error. The one way
// the platform reports a failure; the logic turns errors into the program's failures.
#pragma once

#include <optional>
#include <string>
#include <utility>

// A request the system refused: its code for the failure, and how the system words it.
struct SystemError {
  int code = 0;
  std::string (*describe)(int code) = nullptr;

  // The system's text for the failure, "" when it has none.
  std::string Text() const { return describe != nullptr ? describe(code) : std::string(); }
};

// The value of type T that a request to the system gave, or the error it failed with.
template <class T>
class [[nodiscard]] SystemResult {
 public:
  SystemResult(T value) : value_(std::move(value)) {}
  SystemResult(SystemError error) : error_(error) {}

  // True when the request succeeded.
  bool ok() const { return value_.has_value(); }
  // The value; only when ok().
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  // The error; only when not ok().
  const SystemError& error() const { return error_; }

 private:
  std::optional<T> value_;
  SystemError error_;
};

// The outcome of a request to the system that gives no value.
template <>
class [[nodiscard]] SystemResult<void> {
 public:
  SystemResult() = default;
  SystemResult(SystemError error) : failed_(true), error_(error) {}

  bool ok() const { return !failed_; }
  const SystemError& error() const { return error_; }

 private:
  bool failed_ = false;
  SystemError error_;
};
