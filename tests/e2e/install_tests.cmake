# The installation proper under Wine: volume assembly, decoding and split, and the progress meter's pixels.
# Included by tests/e2e/CMakeLists.txt.

# A product whose archive needs three volumes: about 9 KB of incompressible data on 4 KB disks.
herd_add_product_setup(install_triple
  PRODUCT ${CMAKE_CURRENT_SOURCE_DIR}/products/triple.toml
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/triple-dist)

# The "IProgress" template with the meter drawn once for a given fraction.
add_executable(install_meter_host WIN32 install_meter_host.cpp ${CMAKE_SOURCE_DIR}/screens/setup.rc)
target_include_directories(install_meter_host PRIVATE ${CMAKE_SOURCE_DIR}/screens)
target_link_libraries(install_meter_host PRIVATE herd_win herd_sample_config)

herd_add_e2e_test(installation SOURCES install_test.cpp
  SETUPS install_meter_host herdsman_exe uninstal_exe
         dist=${CMAKE_BINARY_DIR}/dist product=${CMAKE_SOURCE_DIR}/product/files
         triple=${CMAKE_CURRENT_BINARY_DIR}/triple-dist triple_files=${CMAKE_CURRENT_SOURCE_DIR}/products/triple
  DEPENDS tapeherdsman install_triple
  TIMEOUT 300)
# The scenarios compute the meter's geometry and bar width with the installer's own rules.
target_link_libraries(installation PRIVATE herd_core gdi32)

# The installation benchmark's Windows program (scripts/bench-install.sh), outside CTest: it times, it does
# not test.
add_executable(bench_install ${CMAKE_SOURCE_DIR}/tests/bench/win/bench_install.cpp ${CMAKE_SOURCE_DIR}/screens/setup.rc)
target_include_directories(bench_install PRIVATE ${CMAKE_SOURCE_DIR}/screens)
target_link_libraries(bench_install PRIVATE herd_win herd_sample_config)
