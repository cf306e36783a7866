# kalvo-dashboard and kalvo-class, the instructor's tools.
#
# The dashboard page inlines d3 (Debian package libjs-d3) and the page's own script and style;
# all three are read here, at build time, and built into the program, so an installed
# kalvo-dashboard needs neither the package nor the source tree.
find_package(nlohmann_json 3 REQUIRED)
find_file(KALVO_D3_JS NAMES d3.min.js PATHS /usr/share/javascript/d3 NO_DEFAULT_PATH REQUIRED)

set(dashboard_assets ${KALVO_D3_JS} ${CMAKE_SOURCE_DIR}/dashboard/page.js
  ${CMAKE_SOURCE_DIR}/dashboard/page.css)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dashboard_assets})
file(READ ${KALVO_D3_JS} KALVO_D3_SOURCE)
file(READ ${CMAKE_SOURCE_DIR}/dashboard/page.js KALVO_PAGE_JS)
file(READ ${CMAKE_SOURCE_DIR}/dashboard/page.css KALVO_PAGE_CSS)
string(REGEX MATCH "version:\"([0-9.]+)\"" d3_version "${KALVO_D3_SOURCE}")
set(KALVO_D3_NAME "d3 ${CMAKE_MATCH_1}")
foreach(text KALVO_D3_SOURCE KALVO_PAGE_JS KALVO_PAGE_CSS)
  # Each text becomes a raw string literal and then the body of a script or style element.
  string(FIND "${${text}}" ")kalvo_asset\"" closes_literal)
  string(FIND "${${text}}" "</script" closes_script)
  if(NOT closes_literal EQUAL -1 OR NOT closes_script EQUAL -1)
    message(FATAL_ERROR "${text} cannot be inlined: it holds the end of a literal or a script")
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/dashboard/assets.cpp.in
  ${CMAKE_BINARY_DIR}/generated/dashboard_assets.cpp @ONLY)

kalvo_folder_library(kalvo_dashboard dashboard kalvo_setup kalvo_common nlohmann_json::nlohmann_json)
target_sources(kalvo_dashboard PRIVATE ${CMAKE_BINARY_DIR}/generated/dashboard_assets.cpp)

add_executable(kalvo-dashboard dashboard/main.cpp)
target_link_libraries(kalvo-dashboard PRIVATE kalvo_dashboard)

# kalvo-class and kalvo-slurm (its Slurm array jobs) are bash scripts; their --version comes
# from the project line.
include(GNUInstallDirs)
foreach(script kalvo-class kalvo-slurm)
  configure_file(${CMAKE_SOURCE_DIR}/tools/${script}.in ${CMAKE_BINARY_DIR}/${script} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
  # kalvo-dashboard is installed with every other program (the top CMakeLists.txt); the
  # scripts are not build targets, so they are installed here.
  install(PROGRAMS ${CMAKE_BINARY_DIR}/${script} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
