// matings: the console dialogue in which the manager of herd 1 chooses the next year's matings,
// in the current working directory.
#include <exception>
#include <iostream>

#include "common/errors.h"
#include "matings/dialogue.h"

int main() {
  try {
    return matings::run_matings(".", std::cin, std::cout);
  } catch (const common::Stop& e) {
    std::cout.flush();
    std::cerr << "matings: " << e.what() << '\n';
    return common::kStopStatus;
  } catch (const std::exception& e) {
    // A fault of the program itself; the staged outputs are discarded all the same.
    std::cout.flush();
    std::cerr << "matings: internal error: " << e.what() << '\n';
    return common::kStopStatus;
  }
}
