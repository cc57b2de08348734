/*
 * Declares the command handlers that command_table.cpp stores in each row's Run pointer and
 * editor_commands.cpp defines. Each takes the Command that run_command builds. Handlers for a run
 * of numbered commands read its Index to choose their value, and the part handlers act on its
 * Part.
 */
#pragma once

#include "editor/menus/command_table.h"

// The handlers the command table refers to, one a row. [user-interface thread]
namespace tk::editor {

// The multi.
void open_multi_command(Command& c);
void save_multi_as_command(Command& c);
void archive_multi_command(Command& c);
void reset_multi_command(Command& c);
// set_quality stores Index itself, so the order Normal, High, Medium gives resampling values 0, 1
// and 2.
void set_quality(Command& c);
void set_master_level_command(Command& c);
void set_velocity_sensitivity(Command& c);
void polyphony_limiter(Command& c);
void midi_automation(Command& c);
void open_midi_filter(Command& c);
void open_midi_monitor(Command& c);

// The setup.
void set_stereo_outputs(Command& c);
void set_preload(Command& c);
void reload_samples_command(Command& c);
void set_streaming_size(Command& c);
void set_workers(Command& c);
void custom_colours(Command& c);
void apply_colour_scheme(Command& c);
void choose_font(Command& c);
void reset_fonts_command(Command& c);
void set_middle_c(Command& c);
void choose_window_size(Command& c);
void set_enter_mode(Command& c);
void set_tab_mode(Command& c);
void set_capture(Command& c);
void set_wheel_speed(Command& c);
void setup_reset(Command& c);

// A part.
void load_instrument_dialog(Command& c);
void export_instrument(Command& c);
void unload_instrument(Command& c);
void link_to_part(Command& c);
void reset_part_command(Command& c);
void set_channel(Command& c);
void set_output(Command& c);

// The browser.
void toggle_file_filter(Command& c);
void choose_root_folder(Command& c);
void choose_place(Command& c);

}  // namespace tk::editor
