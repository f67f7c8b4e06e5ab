# A vendor's product built the way a vendor builds it: herdpack and the stubs that `cmake --install` puts beside
# it, with no compiler on PATH. Included by tests/e2e/CMakeLists.txt.
set(vendor ${CMAKE_CURRENT_BINARY_DIR}/vendor)
set(quill ${CMAKE_CURRENT_SOURCE_DIR}/products/quill.toml)
add_custom_command(OUTPUT ${vendor}/quill-dist/disk1/SETUP.EXE
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${vendor}/prefix ${vendor}/quill-dist
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --component stubs --prefix ${vendor}/prefix
  COMMAND ${CMAKE_COMMAND} -E copy ${HERDPACK} ${vendor}/prefix/bin/herdpack
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vendor}/empty-path
  COMMAND ${CMAKE_COMMAND} -E env PATH=${vendor}/empty-path
          ${vendor}/prefix/bin/herdpack build ${quill} --arch ${CMAKE_SYSTEM_PROCESSOR} --out ${vendor}/quill-dist
          --file Quill.Exe=$<TARGET_FILE:herdsman_exe>
  DEPENDS herd_host_tools ${HERDPACK} setup_defaults $<TARGET_FILE:setup_defaults> uninstal_exe
          $<TARGET_FILE:uninstal_exe> herdsman_exe $<TARGET_FILE:herdsman_exe> ${quill}
          ${CMAKE_CURRENT_SOURCE_DIR}/products/quill/QUILL.HLP ${CMAKE_CURRENT_SOURCE_DIR}/products/quill/NIBS.TXT
          ${CMAKE_CURRENT_SOURCE_DIR}/products/quill/INKS.DTP ${CMAKE_CURRENT_SOURCE_DIR}/products/quill/logo.bmp
          ${CMAKE_CURRENT_SOURCE_DIR}/products/quill/quill.ico
  COMMENT "Building QuillKeeper's disk set from the installed stubs, without a compiler on PATH"
  VERBATIM)
add_custom_target(vendor_quill ALL DEPENDS ${vendor}/quill-dist/disk1/SETUP.EXE)

herd_add_e2e_test(vendor_product SOURCES vendor_product_test.cpp
  SETUPS herdsman_exe quill=${vendor}/quill-dist quill_files=${CMAKE_CURRENT_SOURCE_DIR}/products/quill
  DEPENDS vendor_quill
  TIMEOUT 300)
# The scenario finds the logo where the backdrop's own rule puts it.
target_link_libraries(vendor_product PRIVATE herd_core)
