# kalvo-server, the course on the web. Its own script and style, and the dashboard's charting
# library, script and style, are built into the program and served as files of their own (the
# pages run no inline script).
find_path(KALVO_MHD_INCLUDE microhttpd.h REQUIRED)
find_library(KALVO_MHD_LIB microhttpd REQUIRED)
find_library(KALVO_SODIUM_LIB sodium REQUIRED)
find_package(SQLite3 REQUIRED)

set(server_assets ${CMAKE_SOURCE_DIR}/server/static/kalvo.js
  ${CMAKE_SOURCE_DIR}/server/static/kalvo.css)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${server_assets})
file(READ ${CMAKE_SOURCE_DIR}/server/static/kalvo.js KALVO_SERVER_JS)
file(READ ${CMAKE_SOURCE_DIR}/server/static/kalvo.css KALVO_SERVER_CSS)
foreach(text KALVO_SERVER_JS KALVO_SERVER_CSS)
  string(FIND "${${text}}" ")kalvo_asset\"" closes_literal)
  if(NOT closes_literal EQUAL -1)
    message(FATAL_ERROR "${text} holds the end of the literal it is built into")
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/server/assets.cpp.in
  ${CMAKE_BINARY_DIR}/generated/server_assets.cpp @ONLY)

kalvo_folder_library(kalvo_server server kalvo_advice kalvo_dashboard kalvo_matings_core
  kalvo_decisions_core kalvo_common ${KALVO_MHD_LIB} ${KALVO_SODIUM_LIB} SQLite::SQLite3)
target_include_directories(kalvo_server PUBLIC ${KALVO_MHD_INCLUDE})
target_sources(kalvo_server PRIVATE ${CMAKE_BINARY_DIR}/generated/server_assets.cpp)

add_executable(kalvo-server server/main.cpp)
target_link_libraries(kalvo-server PRIVATE kalvo_server)
# The server runs kalvo, which it looks for beside itself.
add_dependencies(kalvo-server kalvo)
