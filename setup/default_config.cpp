// The configuration record with the installer's own defaults. Builds of a real product use the source that
// herdpack generates from the product description instead.
#include "setup/setup_config.h"

SetupConfigRecord SetupConfig{
    0x00FF0000,
    0x00000000,
    0x0000FFFF,
    1,
    "TapeHerdsman",
    "TapeHerdsman",
    "Herdsman.Exe",
    "Herdsman.001",
    "Herdsman._ML",
    "C:\\Program Files\\TapeHerdsman",
    "TapeHerdsman Setup",
    "TapeHerdsman Installation",
    "Do you really want to terminate the Setup program?",
    "The Installation process has been terminated.",
    "This is not the appropriate disk.\r\nPlease insert the correct disk and Press Enter",
    "TapeHerdsman has been successfully installed.\r\n\r\nDo you wish to run ",
};

const std::int32_t ExpectedArchiveSize = 1310000;
