# mkfont: builds the dot-matrix font file from GNU Unifont's .hex glyphs.
find_package(ZLIB REQUIRED)
add_executable(mkfont ${CMAKE_SOURCE_DIR}/tools/mkfont.cpp)
target_link_libraries(mkfont PRIVATE ZLIB::ZLIB)
