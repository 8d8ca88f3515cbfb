// For test programs built on the tutor's modules. The font store is built
// before main and looks for "X-RESTA.dat" along PATH: linking tutor_env puts
// ZLV_DATA_DIR at the head of PATH before that happens.
#pragma once
#include <string>

namespace tutor_env {

// A fresh headless machine on `display` (vga, ega, cga, hercules) with the
// key script `keys`, graphics on, and graph_driver and graph_screen fixed
// as at start-up; its tones are kept for sound_log_text().
void start(const std::string& display = "vga", const std::string& keys = "");
// The same in a window (SDL_VIDEODRIVER=dummy gives one without a display).
void start_window(const std::string& display = "vga");
// From now on the machine runs as a window does: the headless front end
// converts the rows written since it last presented to pixels, and the
// screen text is no longer noted (a window without --dump-text has no use
// for it). For benchmarks of what a key costs in the window.
void present_as_window();
// From now on the window is closed whenever the program looks for news of
// the front end between key waits (Host::poll): a quit request, which needs
// a handler set (dos::on_quit).
void close_window_while_busy();

}  // namespace tutor_env
