# mkicon: draws the desktop icon from one glyph of the tutor's font.
add_executable(mkicon ${CMAKE_SOURCE_DIR}/tools/mkicon.cpp)
target_link_libraries(mkicon PRIVATE PNG::PNG)
