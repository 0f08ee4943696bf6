# Runs the Windows executables under Wine: CTest's emulator is a small script with a
# private prefix in the build folder, made once with wineboot, and Wine's debug
# output switched off.
find_program(TARNEX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TARNEX_WINE NAMES wine64 wine)
if(NOT TARNEX_WINE)
  message(WARNING "Wine not found: the Windows tests cannot run here")
else()
  set(TARNEX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-run.in" "${CMAKE_BINARY_DIR}/wine-run"
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE
                 @ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")
endif()
