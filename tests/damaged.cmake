# Damaged input files given to the real programs.
zlv_gtest(damaged_files_test SOURCES ${CMAKE_SOURCE_DIR}/tests/damaged_files_test.cpp)
add_dependencies(damaged_files_test szlc mkhelp mkfont tutor code_table font_data)
# mkfont on malformed .hex lines.
zlv_gtest(mkfont_test SOURCES ${CMAKE_SOURCE_DIR}/tests/mkfont_test.cpp)
add_dependencies(mkfont_test mkfont)
