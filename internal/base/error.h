// An operation's failure as a value: its text, shown to the person unchanged.
#ifndef KAVORI_BASE_ERROR_H_
#define KAVORI_BASE_ERROR_H_

#include <optional>
#include <string>

namespace kavori {

struct Error {
  std::string message;
};

// None means the operation succeeded.
using Status = std::optional<Error>;

inline Status fail(std::string message) {
  return Error{std::move(message)};
}

}  // namespace kavori

#endif  // KAVORI_BASE_ERROR_H_
