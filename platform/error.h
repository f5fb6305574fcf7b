#pragma once

#include <stdexcept>
#include <string>

// The framework's general exception: logic throws it, the ui layer catches it at
// the edge of every event handler and shows its message in the error box.
// Messages are UTF-8.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A text that a conversion refused ("'%s' is not a valid integer value", ...)
// or a date that cannot be encoded.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};
