# build/data/X-RESTA.dat, the tutor's font, from GNU Unifont (Debian package unifont).
find_file(ZLV_UNIFONT_HEX NAMES unifont.hex unifont.hex.gz
  PATHS /usr/share/unifont /usr/local/share/unifont /usr/share/fonts/unifont
        /usr/share/fonts/misc /usr/share/fonts/truetype/unifont
  NO_DEFAULT_PATH)
if(NOT ZLV_UNIFONT_HEX)
  message(FATAL_ERROR "GNU Unifont's unifont.hex was not found: install the Debian package "
                      "unifont (scripts/install-deps.sh) or set ZLV_UNIFONT_HEX to its path")
endif()

add_custom_command(OUTPUT ${ZLV_DATA_DIR}/X-RESTA.dat
  COMMAND mkfont ${ZLV_UNIFONT_HEX} ${ZLV_DATA_DIR}/X-RESTA.dat
  DEPENDS mkfont ${ZLV_UNIFONT_HEX}
  COMMENT "Building the font X-RESTA.dat from GNU Unifont"
  VERBATIM)
add_custom_target(font_data ALL DEPENDS ${ZLV_DATA_DIR}/X-RESTA.dat)
# Every program on the tutor's modules loads the font before main.
add_dependencies(tutor_core font_data)
