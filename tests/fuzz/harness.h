// Fuzzing the readers of a class directory.
//
// Each fuzz target hands its input to one file of a scratch class directory and reads that
// directory the way a later run of kalvo does. A common::Stop is the readers' clean refusal of
// bad input; anything else is a finding: a crash, a sanitizer report, an exception other than a
// Stop, or an input that runs past the fuzzer's time limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace fuzz {

// The scratch class directory of this process: a copy of tests/fuzz/class, the files that the
// second run of a small example class reads (its first run's state and decision files), made
// at first use and removed when the process ends.
const std::filesystem::path& scratch_class();

// The fuzz input as text.
std::string_view text_of(const std::uint8_t* data, std::size_t size);

// An input that holds two files: the text before the first NUL byte and the text after it; with
// no NUL byte, the whole input and nothing.
std::pair<std::string_view, std::string_view> split_at_nul(std::string_view input);

// Runs `body` with the file `name` of the scratch class holding `text`, then puts the stock file
// back. A Stop thrown by `body` is the expected refusal.
void with_file(const std::string& name, std::string_view text, const std::function<void()>& body);

// Runs `body` with the file `name`, which the stock class does not hold, holding `text`; the
// file is removed afterwards. A Stop thrown by `body` is the expected refusal.
void with_added_file(const std::string& name, std::string_view text,
                     const std::function<void()>& body);

// Two files at once, as with_file.
void with_files(const std::string& name1, std::string_view text1, const std::string& name2,
                std::string_view text2, const std::function<void()>& body);

// The message of the Stop that ended the last input, empty when the input was read through.
const std::string& last_refusal();

// Reads the scratch class as a later run does (run::read_later_run): every read of the run, in
// the run's order, up to the merge of the saved records.
void read_later_run();

}  // namespace fuzz
