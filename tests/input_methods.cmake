# The Rime schema and the fcitx5 table written by szlc export (data/input.cmake),
# typed through librime and libime beside the tutor's own composer.
pkg_check_modules(RIME REQUIRED IMPORTED_TARGET rime)
find_package(LibIMETable REQUIRED)
# The frequencies that rank the characters and phrases typed: Debian's jieba word list.
find_file(ZLV_JIEBA_DICT dict.txt PATHS /usr/lib/python3/dist-packages/jieba NO_DEFAULT_PATH REQUIRED)

add_library(ime_drivers STATIC ${CMAKE_SOURCE_DIR}/tests/ime_drivers.cpp)
target_include_directories(ime_drivers PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(ime_drivers PUBLIC PkgConfig::RIME LibIME::Table)

zlv_gtest(input_methods_test SOURCES ${CMAKE_SOURCE_DIR}/tests/input_methods_test.cpp
          LIBS tutor_env tutor_core szlfile ime_drivers)
target_compile_definitions(input_methods_test PRIVATE ZLV_INPUT_DIR="${ZLV_INPUT_DIR}"
                           ZLV_JIEBA_DICT="${ZLV_JIEBA_DICT}")
add_dependencies(input_methods_test input_methods code_table)
