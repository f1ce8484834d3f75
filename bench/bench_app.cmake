# bench_app: the orbelle executable end to end on an X display (run it under xvfb-run):
# start to first map frame and to the end of the analysis, and the CPU of a still map.
if(TARGET orbelle)
  add_executable(bench_app bench_app.cpp
    ${PROJECT_SOURCE_DIR}/tests/e2e/ScreenProbe.cpp ${PROJECT_SOURCE_DIR}/tests/e2e/AppProcess.cpp)
  target_include_directories(bench_app PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_app PRIVATE orbelle::render orbelle::sample Qt6::Gui xcb)
  target_compile_definitions(bench_app PRIVATE ORBELLE_APP_PATH="$<TARGET_FILE:orbelle>")
  add_dependencies(bench_app orbelle)
  orbelle_warnings(bench_app)
endif()
