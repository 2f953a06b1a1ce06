#pragma once

#include <string>
#include <utility>
#include <variant>

namespace corvane {

// A one-line, printable error text: what users and logs see.
struct Error {
    std::string text;
};

// Success value or an error text; operations that can fail return this instead of throwing.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const std::string& error() const { return std::get<1>(state_).text; }

  private:
    std::variant<T, Error> state_;
};

struct Ok {};

// Success without a value, or an error text.
class [[nodiscard]] Status {
  public:
    Status() = default;
    Status(Ok) {}
    Status(Error error) : error_(std::move(error.text)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

  private:
    std::string error_;
    bool failed_ = false;
};

inline Error make_error(std::string text) {
    return Error{std::move(text)};
}

}  // namespace corvane
