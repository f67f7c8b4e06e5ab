# The signed disk set and herdpack.exe. Included by tests/e2e/CMakeLists.txt.
#
# A throw-away test authority and code-signing certificate, made by openssl in the build folder (never kept in the
# repository), sign the sample product as a vendor would: the two programs before they are packed, SETUP.EXE
# after it is sealed.
set(test_signing ${CMAKE_CURRENT_BINARY_DIR}/test-signing)
set(test_signing_files ${test_signing}/ca.pem ${test_signing}/signer.pem ${test_signing}/signer.key
    ${test_signing}/signer.p12)
set(test_signing_password throw-away)
add_custom_command(OUTPUT ${test_signing_files}
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/make-test-certificate.sh ${test_signing} ${test_signing_password}
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/make-test-certificate.sh
  COMMENT "Making a throw-away test certificate authority and signing certificate"
  VERBATIM)
herd_add_product_setup(install_signed
  PRODUCT ${CMAKE_SOURCE_DIR}/product/TapeHerdsman.toml
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/signed-dist
  TARGET_FILE Herdsman.Exe=herdsman_exe UnInstal.Exe=uninstal_exe
  SIGN --pkcs12 ${test_signing}/signer.p12 --password-env HERD_TEST_SIGNING_PASSWORD
  SIGN_ENV HERD_TEST_SIGNING_PASSWORD=${test_signing_password}
  SIGN_DEPENDS ${test_signing_files})
set(signed_pack ${CMAKE_CURRENT_BINARY_DIR}/install_signed-pack)

if(HERD_CAN_RUN_WINDOWS_TESTS)
  # Without Wine: osslsigncode verifies all three programs, and the host herdpack reads the signed SETUP.EXE.
  add_test(NAME signed_disk_set
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/signed_disk_set_test.sh ${HERDPACK} ${test_signing}/ca.pem
            ${CMAKE_CURRENT_BINARY_DIR}/signed-dist ${signed_pack} ${CMAKE_SOURCE_DIR}/product/TapeHerdsman.toml)
endif()

# Under Wine: the signed setup program installs the product, the signed programs byte for byte.
herd_add_e2e_test(signed_install SOURCES signed_install_test.cpp
  SETUPS dist=${CMAKE_CURRENT_BINARY_DIR}/signed-dist signed=${signed_pack}/signed
         product=${CMAKE_SOURCE_DIR}/product
  DEPENDS install_signed
  TIMEOUT 300)

# Under Wine: herdpack.exe builds the sample product's disk set from Windows paths and this build's stubs into
# the bytes that the host herdpack built, and reads the signed disk set back.
herd_add_e2e_test(herdpack_exe SOURCES herdpack_exe_test.cpp
  SETUPS herdpack herdsman_exe uninstal_exe setup_defaults product=${CMAKE_SOURCE_DIR}/product
         linux_dist=${CMAKE_BINARY_DIR}/dist
         signed_dist=${CMAKE_CURRENT_BINARY_DIR}/signed-dist signed=${signed_pack}/signed
         expected=${CMAKE_SOURCE_DIR}/tests/packer/expected
  DEPENDS tapeherdsman install_signed
  TIMEOUT 300)
