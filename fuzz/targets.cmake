# The fuzz targets and the libraries each links; read by fuzz/CMakeLists.txt and by
# the regression tests. One line per target: NAME SOURCE LIBS...
set(QH_FUZZ_TARGETS
  "fuzz_frames|fuzz_frames.cpp|qh_link"
  "fuzz_receive_windows|fuzz_receive_windows.cpp|qh_windows"
  "fuzz_avrdude_config|fuzz_avrdude_config.cpp|qh_firmware"
  "fuzz_param_file|fuzz_param_file.cpp|qh_params"
  "fuzz_version_list|fuzz_version_list.cpp|qh_update"
  "fuzz_firmware_file|fuzz_firmware_file.cpp|qh_firmware"
  "fuzz_hex|fuzz_hex.cpp|qh_firmware"
  "fuzz_hcx|fuzz_hcx.cpp|qh_firmware"
  "fuzz_csv|fuzz_csv.cpp|qh_debug_ui"
  "fuzz_terminal|fuzz_terminal.cpp|qh_app"
  "fuzz_line_recording|fuzz_line_recording.cpp|qh_link"
)
