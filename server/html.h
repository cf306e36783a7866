// What every page's rendering shares: the markup builder whose text() and attr-quoted values are
// the one place where text enters HTML, the page's head with its navigation and the term's
// banner (the deadline, the time left and the year's announcements), and the foot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/pages.h"

namespace server {

class Html {
 public:
  Html& m(std::string_view markup) {
    out_ += markup;
    return *this;
  }
  // Text inside an element or a quoted attribute: & < > " and ' escaped.
  Html& text(std::string_view t);
  Html& num(long long n) {
    out_ += std::to_string(n);
    return *this;
  }
  // A form's hidden CSRF field.
  Html& csrf(const Viewer& v);
  std::string str() && { return std::move(out_); }

 private:
  std::string out_;
};

// JSON inside a data block: no "<", ">" or "&" that could end the element.
std::string data_block(const std::string& json);

// A time of the course database as the course's local time, or "never" for 0.
std::string when(std::int64_t t);

// The page's head, its navigation with the log-out forms, the term's banner, and the title.
void head(Html& h, const Viewer& v, const std::string& title);
// The end of the page, with the pages' script unless `scripts` is false.
void foot(Html& h, bool scripts = true);
// A notice (after a change) and an error (a refused one), each when not empty.
void notice(Html& h, const std::string& ok, const std::string& error);
// `v` printed with `format` ("%.1f%%").
std::string fixed(double v, const char* format);

}  // namespace server
