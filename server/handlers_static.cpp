// The built-in script and style: the route names the asset and its content type.
#include "server/app.h"

namespace server {

Response App::get_static(Context& c) {
  Response r;
  r.type = c.route.type;
  r.body = *c.route.asset;
  r.headers.emplace_back("Cache-Control", "max-age=3600");
  return r;
}

}  // namespace server
