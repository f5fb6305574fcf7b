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

// The box text: the message, with "." appended when it is not empty and its
// last character sorts after the full stop (a multibyte one always does). The
// command line says an error as the box would.
inline std::string ErrorBoxText(const std::string& message) {
  if (message.empty()) return message;
  // Compared as unsigned bytes: the last byte of a multibyte character is
  // always above '.'.
  const auto last = static_cast<unsigned char>(message.back());
  return last > '.' ? message + "." : message;
}
