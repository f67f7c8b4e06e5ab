# The installation proper under Wine: volume assembly, decoding and split, and the progress meter's pixels.
# Included by tests/e2e/CMakeLists.txt.

# A product whose archive needs three volumes: about 9 KB of incompressible data on 4 KB disks.
herd_add_product_setup(install_triple
  PRODUCT ${CMAKE_CURRENT_SOURCE_DIR}/products/triple.toml
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/triple-dist
  TEST_DISKS)

# The same with a meter total below the first volume's size.
herd_add_product_setup(install_triple_overfull
  PRODUCT ${CMAKE_CURRENT_SOURCE_DIR}/products/triple_overfull.toml
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/triple-overfull-dist
  TEST_DISKS)

# The "IProgress" template with the meter drawn once for a given fraction.
add_executable(install_meter_host WIN32 install_meter_host.cpp ${CMAKE_SOURCE_DIR}/screens/setup.rc)
target_include_directories(install_meter_host PRIVATE ${CMAKE_SOURCE_DIR}/screens)
target_link_libraries(install_meter_host PRIVATE herd_win herd_sample_config)

herd_add_e2e_test(installation SOURCES install_test.cpp
  SETUPS install_meter_host herdsman_exe uninstal_exe
         dist=${CMAKE_BINARY_DIR}/dist product=${CMAKE_SOURCE_DIR}/product/files
         triple=${CMAKE_CURRENT_BINARY_DIR}/triple-dist
         triple_overfull=${CMAKE_CURRENT_BINARY_DIR}/triple-overfull-dist triple_files=${CMAKE_CURRENT_SOURCE_DIR}/products/triple
  DEPENDS tapeherdsman install_triple install_triple_overfull
  TIMEOUT 300)
# The scenarios compute the meter's geometry and bar width with the installer's own rules.
target_link_libraries(installation PRIVATE herd_core gdi32)

# A reinstall over an earlier installation aborted at each point, and catalogue names that Windows would
# alter or open as devices (the scenario forges them into a staged copy of this product's SETUP.EXE).
herd_add_product_setup(install_names
  PRODUCT ${CMAKE_CURRENT_SOURCE_DIR}/products/names.toml
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/names-dist)
herd_add_e2e_test(reinstall SOURCES reinstall_test.cpp
  SETUPS dist=${CMAKE_BINARY_DIR}/dist triple=${CMAKE_CURRENT_BINARY_DIR}/triple-dist
         names=${CMAKE_CURRENT_BINARY_DIR}/names-dist products=${CMAKE_CURRENT_SOURCE_DIR}/products
  DEPENDS tapeherdsman install_triple install_names
  TIMEOUT 300)
# The name scenario rewrites the catalogue with the installer's own trailer format.
target_link_libraries(reinstall PRIVATE herd_core)

# The installation benchmark's Windows program (scripts/bench-install.sh), outside CTest: it times, it does
# not test.
add_executable(bench_install ${CMAKE_SOURCE_DIR}/tests/bench/win/bench_install.cpp ${CMAKE_SOURCE_DIR}/screens/setup.rc)
target_include_directories(bench_install PRIVATE ${CMAKE_SOURCE_DIR}/screens)
target_link_libraries(bench_install PRIVATE herd_win herd_sample_config)

# Faults that must never end in a reported success: damaged, cut and foreign disks, a cut-short stream, a full
# disk, a setup program without its trailer. The triple packed in another order gives a foreign disk 2; the sample
# disk set sealed into a setup program whose configuration was made without a pack (no check data) shows what the
# stream's end alone catches.
herd_add_product_setup(install_triple_rebuilt
  PRODUCT ${CMAKE_CURRENT_SOURCE_DIR}/products/triple_rebuilt.toml
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/triple-rebuilt-dist
  TEST_DISKS)
set(unchecked_setup ${CMAKE_CURRENT_BINARY_DIR}/unchecked/SETUP.EXE)
add_custom_command(OUTPUT ${unchecked_setup}
  COMMAND ${HERDPACK} seal --unchecked $<TARGET_FILE:setup_defaults>
          ${CMAKE_BINARY_DIR}/product/tapeherdsman-pack/catalogue.trailer -o ${unchecked_setup}
  DEPENDS herd_host_tools ${HERDPACK} setup_defaults $<TARGET_FILE:setup_defaults> tapeherdsman
  COMMENT "Sealing the sample disk set's trailer into a setup program without check data"
  VERBATIM)
add_custom_target(install_unchecked ALL DEPENDS ${unchecked_setup})

# Every scenario runs with a small tmpfs of its own, for the full-disk cases: the wrapper goes in front of the
# usual emulator, which a target takes from this variable when it is created.
set(herd_saved_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/small-disk-run.sh ${herd_saved_emulator})
endif()
herd_add_e2e_test(faults SOURCES fault_test.cpp
  SETUPS herdsman_exe uninstal_exe
         dist=${CMAKE_BINARY_DIR}/dist unsealed=${CMAKE_BINARY_DIR}/product/tapeherdsman-pack product=${CMAKE_SOURCE_DIR}/product/files
         unchecked=${CMAKE_CURRENT_BINARY_DIR}/unchecked
         triple=${CMAKE_CURRENT_BINARY_DIR}/triple-dist triple_files=${CMAKE_CURRENT_SOURCE_DIR}/products/triple
         triple_rebuilt=${CMAKE_CURRENT_BINARY_DIR}/triple-rebuilt-dist
  DEPENDS tapeherdsman install_triple install_triple_rebuilt install_unchecked
  TIMEOUT 300)
set(CMAKE_CROSSCOMPILING_EMULATOR ${herd_saved_emulator})

# A small product installed again and again over an earlier installation, in whole runs: killed at each of
# many moments (its setup program watches its own file operations, tests/e2e/kill_point_main.cpp), with a
# file that another program holds, with a read-only earlier file. Its uninstaller is its own; the earlier
# installation's is the sample product's.
herd_add_uninstaller(small_uninstal_exe PRODUCT ${CMAKE_CURRENT_SOURCE_DIR}/products/small.toml
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kill_point_hook.cpp)
herd_add_product_setup(install_small
  PRODUCT ${CMAKE_CURRENT_SOURCE_DIR}/products/small.toml
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/small-dist
  MAIN ${CMAKE_CURRENT_SOURCE_DIR}/kill_point_main.cpp
  TARGET_FILE UnInstal.Exe=small_uninstal_exe)
set(small_setups uninstal_exe small_uninstal_exe small=${CMAKE_CURRENT_BINARY_DIR}/small-dist
                 product=${CMAKE_SOURCE_DIR}/product/files triple_files=${CMAKE_CURRENT_SOURCE_DIR}/products/triple)
herd_add_e2e_test(transaction SOURCES transaction_test.cpp
  SETUPS ${small_setups}
  DEPENDS install_small
  TIMEOUT 600)
# The scenarios write journals with the installer's own format.
target_link_libraries(transaction PRIVATE herd_core)
# Second names of files elsewhere planted under the names that the programs make for themselves.
herd_add_e2e_test(planted_names SOURCES planted_names_test.cpp
  SETUPS ${small_setups}
  DEPENDS install_small
  TIMEOUT 400)
# Read-only files stop only an unprivileged Wine: as root it writes them anyway. These scenarios run their
# Wine as the user nobody (scripts/wine-run.sh, HERD_WINE_USER).
set(herd_saved_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR env HERD_WINE_USER=nobody ${herd_saved_emulator})
endif()
herd_add_e2e_test(transaction_unprivileged SOURCES transaction_unprivileged_test.cpp
  SETUPS ${small_setups}
  DEPENDS install_small)
set(CMAKE_CROSSCOMPILING_EMULATOR ${herd_saved_emulator})
