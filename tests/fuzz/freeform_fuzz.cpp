// The free-form reader on any file: the input is read statement by statement, every kind of
// read statement in turn (the first byte of the input picks where the turn starts), until the
// file ends. A statement the reader refuses is passed over, as its line is, so that one bad
// field does not end the reading of the lines after it. Every number read is written back by
// the free-form writer and read again, which must give the same number bit for bit: what a run
// writes, the next run reads back exactly.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/errors.h"
#include "common/freeform.h"
#include "tests/fuzz/harness.h"

namespace {

const char* const kName = "FREEFORM.TXT";

void check_written_back(std::int32_t v) {
  common::Reader in = common::Reader::from_text(common::FreeLine().add(v).str(), "written");
  std::int32_t back = 0;
  in.read(back);
  if (back != v) std::abort();
}

void check_written_back(double v) {
  if (!std::isfinite(v)) return;  // the writer's layout has no place for NaN or infinities
  common::Reader in = common::Reader::from_text(common::FreeLine().add(v).str(), "written");
  double back = 0;
  in.read(back);
  if (std::memcmp(&back, &v, sizeof v) != 0) std::abort();
}

void read_statement(common::Reader& in, unsigned kind) {
  switch (kind) {
    case 0: {
      std::int32_t a = 0;
      in.read(a);
      check_written_back(a);
      break;
    }
    case 1: {
      double a = 0, b = 0;
      in.read(a, b);
      check_written_back(a);
      check_written_back(b);
      break;
    }
    case 2: {
      std::int64_t a = 0;
      std::int32_t b = 0;
      double c = 0;
      in.read(a, b, c);
      check_written_back(b);
      check_written_back(c);
      break;
    }
    case 3:
      for (std::int32_t v : in.read_ints(3)) check_written_back(v);
      break;
    case 4:
      for (double v : in.read_reals(4)) check_written_back(v);
      break;
    case 5:
      if (in.read_text(20).size() != 20) std::abort();
      break;
    case 6:
      in.read_line();
      break;
    case 7: {
      // A record to a line: the line it read must hold exactly its two values.
      const long before = in.line_number();
      for (std::int32_t v : in.read_line_ints(2, "two values")) check_written_back(v);
      if (in.line_number() != before + 1) std::abort();
      break;
    }
    default:
      in.read();
      break;
  }
}

void read_all(common::Reader& in, unsigned start) {
  for (unsigned step = start; !in.at_end(); ++step) {
    try {
      read_statement(in, step % 9);
    } catch (const common::Stop&) {
      // Refused; the next statement starts on the next line.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const unsigned start = size > 0 ? data[0] : 0;
  fuzz::with_file(kName, fuzz::text_of(data, size), [start] {
    common::Reader in = common::Reader::open((fuzz::scratch_class() / kName).string(), kName);
    read_all(in, start);
  });
  return 0;
}
