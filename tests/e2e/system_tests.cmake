# What an installation leaves in the system (shortcut, uninstall entry, launch) and the product's
# uninstaller under Wine. Included by tests/e2e/CMakeLists.txt.
herd_add_e2e_test(system SOURCES system_test.cpp
  SETUPS herdsman_exe uninstal_exe dist=${CMAKE_BINARY_DIR}/dist
  DEPENDS tapeherdsman
  TIMEOUT 240)
# The uninstaller's own file list tells the scenarios what it must remove and keep.
target_link_libraries(system PRIVATE herd_installed_files ole32 uuid)
