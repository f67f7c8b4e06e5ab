# What an installation leaves in the system (shortcut, uninstall entry, launch) and the product's
# uninstaller under Wine. Included by tests/e2e/CMakeLists.txt.
herd_add_e2e_test(system SOURCES system_test.cpp
  SETUPS herdsman_exe uninstal_exe dist=${CMAKE_BINARY_DIR}/dist
  DEPENDS tapeherdsman
  TIMEOUT 240)
# The uninstaller's own file list tells the scenarios what it must remove and keep.
target_link_libraries(system PRIVATE herd_installed_files ole32 uuid)

# The uninstaller on installations laid out by hand, and the uninstaller of a product whose main program
# has another name, built from that product's description.
herd_add_uninstaller(lite_uninstal_exe PRODUCT ${CMAKE_CURRENT_SOURCE_DIR}/products/lite.toml)
herd_add_e2e_test(uninstaller SOURCES uninstaller_test.cpp
  SETUPS herdsman_exe uninstal_exe lite_uninstal_exe dist=${CMAKE_BINARY_DIR}/dist
  DEPENDS tapeherdsman
  TIMEOUT 120)
target_link_libraries(uninstaller PRIVATE herd_installed_files ole32 uuid)

# The installation and the uninstaller in a Japanese Windows (code page 932): Wine takes its ANSI code page from
# the Unix locale, which the wrapper sets in front of the usual emulator.
set(herd_saved_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/locale-run.sh ja_JP.UTF-8 ${herd_saved_emulator})
endif()
herd_add_e2e_test(code_page SOURCES code_page_test.cpp
  SETUPS herdsman_exe uninstal_exe dist=${CMAKE_BINARY_DIR}/dist
  DEPENDS tapeherdsman
  TIMEOUT 300)
target_link_libraries(code_page PRIVATE herd_installed_files)
set(CMAKE_CROSSCOMPILING_EMULATOR ${herd_saved_emulator})
