# mkhelp: builds the tutorial file help.hlp from data/help/*.txt.
add_executable(mkhelp ${CMAKE_SOURCE_DIR}/tools/mkhelp.cpp)
