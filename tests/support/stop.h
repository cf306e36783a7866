// The message with which a reader or writer refuses its input, for tests that expect a refusal.
#pragma once

#include <string>

#include "common/errors.h"

namespace testing_support {

// The message of the common::Stop that `action` ends with, or "(no stop)" when it ends normally.
template <class Action>
std::string stop_message(Action&& action) {
  try {
    action();
  } catch (const common::Stop& e) {
    return e.what();
  }
  return "(no stop)";
}

}  // namespace testing_support
