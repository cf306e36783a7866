// kalvo: advances every herd of the class one year, in the current working directory.
#include <exception>
#include <iostream>

#include "common/errors.h"
#include "simulator/run/run_sequence.h"

int main() {
  try {
    run::run_kalvo(".", std::cout);
  } catch (const common::Stop& e) {
    std::cout.flush();
    std::cerr << "kalvo: " << e.what() << '\n';
    return common::kStopStatus;
  } catch (const std::exception& e) {
    // A fault of the program itself; the staged outputs are discarded all the same.
    std::cout.flush();
    std::cerr << "kalvo: internal error: " << e.what() << '\n';
    return common::kStopStatus;
  }
  return 0;
}
