// The server's script and style, served as /static/kalvo.js and /static/kalvo.css.
#pragma once

#include <string_view>

namespace server::assets {

extern const std::string_view kScript;
extern const std::string_view kStyle;

}  // namespace server::assets
