// The program's failure classes: every failure the program raises is one of them.
// Users find them listed, each with when it comes, in README.md's "Exit status and
// failure report"; a class added or changed here changes that list too.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "platform/system_result.h"

// Root of every failure the program raises: a class name, a message and the code
// address of the call that raised it.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  // The message, for code that knows only standard exceptions.
  const char* what() const noexcept override { return message_.c_str(); }

  // The failure's class name as the report shows it, e.g. "EFCreateError".
  virtual const char* ClassName() const { return "Exception"; }
  // The failure's message.
  const std::string& Message() const { return message_; }
  // The return address of the call that raised the failure.
  const void* RaiseAddress() const { return raise_address_; }
  // Records where the failure was raised; Raise does this.
  void SetRaiseAddress(const void* address) { raise_address_ = address; }

 private:
  std::string message_;
  const void* raise_address_ = nullptr;
};

#define PAGEINDEX_FAILURE_CLASS(Name, Base)                  \
  class Name : public Base {                                 \
   public:                                                   \
    using Base::Base;                                        \
    const char* ClassName() const override { return #Name; } \
  }

// A stream could not do what was asked of it.
PAGEINDEX_FAILURE_CLASS(EStreamError, Exception);
// A file stream could not be opened.
PAGEINDEX_FAILURE_CLASS(EFileStreamError, EStreamError);
// The index file could not be created.
PAGEINDEX_FAILURE_CLASS(EFCreateError, EFileStreamError);
// Writing a stream failed.
PAGEINDEX_FAILURE_CLASS(EFilerError, EStreamError);
// The index file's write failed or stopped short.
PAGEINDEX_FAILURE_CLASS(EWriteError, EFilerError);
// A packed file time holds no valid date or time.
PAGEINDEX_FAILURE_CLASS(EConvertError, Exception);
// Memory is exhausted.
PAGEINDEX_FAILURE_CLASS(EOutOfMemory, Exception);
// The operating system refused an operation, such as listing the program folder.
PAGEINDEX_FAILURE_CLASS(EOSError, Exception);

#undef PAGEINDEX_FAILURE_CLASS

// The system's error text with its end stripped: trailing bytes below 0x21 and full
// stops ("." and the ideographic "。") are removed, so "Access denied.\r\n" becomes
// "Access denied".
std::string TrimErrorText(std::string text);

// Raises a failure of class E with `message`, recorded as raised at `address`.
template <class E>
[[noreturn]] void RaiseAt(const void* address, std::string message) {
  E failure(std::move(message));
  failure.SetRaiseAddress(address);
  throw failure;
}

// The return address of the function that uses it: where its caller goes on.
#define PAGEINDEX_CALLER_ADDRESS __builtin_extract_return_addr(__builtin_return_address(0))

// Raises a failure of class E with `message`, recording the caller's address.
template <class E>
[[noreturn]] __attribute__((noinline)) void Raise(std::string message) {
  RaiseAt<E>(PAGEINDEX_CALLER_ADDRESS, std::move(message));
}

// Raises a failure of class E that the system's `error` caused: "<what>. <the system's
// text>" (see TrimErrorText), recording the caller's address. The one way the logic
// turns a system error into the program's failure.
template <class E>
[[noreturn]] __attribute__((noinline)) void RaiseSystemFailure(const std::string& what,
                                                               const SystemError& error) {
  RaiseAt<E>(PAGEINDEX_CALLER_ADDRESS, what + ". " + TrimErrorText(error.Text()));
}
