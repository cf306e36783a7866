// The lines of the class directory's texts, whose lines end with CR LF, and the fields of a line:
// split and joined again, the whole numbers of a free-form line, a fixed-column field laid out
// by hand.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace testing_support {

// The lines of a CR LF text, without their line ends; a last line without one is a line too.
std::vector<std::string> lines_of(const std::string& text);

// The lines of a CR LF file, as lines_of.
std::vector<std::string> read_lines(const std::filesystem::path& p);

// The first `n` lines (all by default), each ended with CR LF.
std::string join_lines(const std::vector<std::string>& lines,
                       std::size_t n = std::numeric_limits<std::size_t>::max());

// The whole numbers of a line, in order, up to the first field that is not one.
std::vector<long> numbers(const std::string& line);

// `text` right-justified in `w` columns: the hand-made reference of a fixed-column field.
std::string rj(const std::string& text, std::size_t w);

}  // namespace testing_support
