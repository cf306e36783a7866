#include "common/errors.h"

namespace common {

void stop_in_file(const std::string& file, long line, const std::string& what) {
  if (line > 0) throw Stop(file + ", line " + std::to_string(line) + ": " + what);
  throw Stop(file + ": " + what);
}

void stop(const std::string& message) {
  throw Stop(message);
}

}  // namespace common
