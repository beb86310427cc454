#pragma once

// A value or an error, for operations whose failures are ordinary outcomes.
// Errors are plain texts unless a caller needs a record.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace zorlan::core {

template <class E> struct Unexpected { E error; };

inline Unexpected<std::string> err(std::string message) {
  return {std::move(message)};
}

template <class E> Unexpected<E> err_with(E error) {
  return {std::move(error)};
}

template <class T, class E = std::string> class [[nodiscard]] Result {
public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Unexpected<E> error) : data_(std::in_place_index<1>, std::move(error.error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(data_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(data_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(data_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& {
    assert(!ok());
    return std::get<1>(data_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(data_));
  }

private:
  std::variant<T, E> data_;
};

template <class E> class [[nodiscard]] Result<void, E> {
public:
  Result() = default;
  Result(Unexpected<E> error) : error_(std::move(error.error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& {
    assert(failed_);
    return error_;
  }
  E&& error() && {
    assert(failed_);
    return std::move(error_);
  }

private:
  E error_{};
  bool failed_ = false;
};

using Status = Result<void>;

} // namespace zorlan::core
