/*
 * Keeps one current token per thread and answers whether it, or any token it descends from, has
 * been cancelled or has reached its deadline. Scopes swap the token in and out, so they must end
 * in the reverse order of their start, on the same thread.
 */
#include "core/cancellation.h"

namespace zorlan::core {
namespace {

thread_local CancelToken current_token;

} // namespace

CancelToken CancelToken::make() {
  return CancelToken(std::make_shared<State>());
}

CancelToken CancelToken::with_deadline(const CancelToken& parent, Clock& clock,
                                       MonotonicTime deadline) {
  auto state = std::make_shared<State>();
  state->parent = parent.state_;
  // Only a pointer is kept, so the clock must outlive every copy of this token.
  state->clock = &clock;
  state->deadline = deadline;
  return CancelToken(std::move(state));
}

void CancelToken::cancel() const {
  if (state_) {
    state_->cancelled.store(true);
  }
}

bool CancelToken::requested() const {
  for (const State* state = state_.get(); state != nullptr; state = state->parent.get()) {
    if (state->cancelled.load()) {
      return true;
    }
    if (state->deadline && state->clock->monotonic() >= *state->deadline) {
      return true;
    }
  }
  return false;
}

CancelScope::CancelScope(CancelToken token) : previous_(std::move(current_token)) {
  current_token = std::move(token);
}

CancelScope::~CancelScope() {
  current_token = std::move(previous_);
}

const CancelToken& current_cancel_token() {
  return current_token;
}

bool cancellation_requested() {
  return current_token.requested();
}

} // namespace zorlan::core
