# Display foundation: font store, text drawing, windows, keys, sound, title screen.

# Shared by test programs on the tutor's modules (puts the font on PATH).
add_library(tutor_env OBJECT ${CMAKE_SOURCE_DIR}/tests/tutor_env.cpp)
target_include_directories(tutor_env PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tutor_env PUBLIC tutor_core)
target_compile_definitions(tutor_env PRIVATE ZLV_DATA_DIR="${ZLV_DATA_DIR}")

# Shared by end-to-end tests: runs build/bin/tutor headless.
add_library(e2e STATIC ${CMAKE_SOURCE_DIR}/tests/e2e.cpp)
target_include_directories(e2e PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_include_directories(e2e PRIVATE ${CMAKE_SOURCE_DIR}/tutor)   # the platform's palette
target_link_libraries(e2e PUBLIC GTest::gtest PNG::PNG)
target_compile_definitions(e2e PRIVATE
  ZLV_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ZLV_DATA_DIR="${ZLV_DATA_DIR}"
  ZLV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZLV_TEST_TMP="${CMAKE_BINARY_DIR}/test-tmp")

# Shared by tests and benchmarks: keys that type texts on a code table, as
# `szlc dump` gives it.
add_library(typing STATIC ${CMAKE_SOURCE_DIR}/tests/typing.cpp)
target_include_directories(typing PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(typing PUBLIC szlfile)
target_compile_definitions(typing PUBLIC ZLV_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ZLV_DATA_DIR="${ZLV_DATA_DIR}")
add_dependencies(typing szlc code_table)

zlv_gtest(hanzi_test SOURCES ${CMAKE_SOURCE_DIR}/tests/hanzi_test.cpp LIBS tutor_env tutor_core)
zlv_gtest(screen_test SOURCES ${CMAKE_SOURCE_DIR}/tests/screen_test.cpp LIBS tutor_env tutor_core)
zlv_gtest(window_test SOURCES ${CMAKE_SOURCE_DIR}/tests/window_test.cpp LIBS tutor_env tutor_core)
zlv_gtest(title_e2e_test SOURCES ${CMAKE_SOURCE_DIR}/tests/title_e2e_test.cpp LIBS e2e)
add_dependencies(title_e2e_test tutor font_data)
