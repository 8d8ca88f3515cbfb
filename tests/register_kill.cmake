# The register kept whole when a tutor is killed at every point where it
# touches user.tst: a preloaded library kills it there. Not in the sanitizer
# tree, whose runtime must come first of all preloaded libraries.
if(NOT ZLV_SANITIZE)
  add_library(kill_at MODULE ${CMAKE_CURRENT_LIST_DIR}/kill_at.cpp)
  target_link_libraries(kill_at PRIVATE ${CMAKE_DL_LIBS})
  zlv_gtest(register_kill_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/register_kill_test.cpp LIBS shell_e2e)
  target_compile_definitions(register_kill_test PRIVATE ZLV_KILL_AT_LIB="$<TARGET_FILE:kill_at>")
  add_dependencies(register_kill_test kill_at tutor font_data code_table)
endif()
