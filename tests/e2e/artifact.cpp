#include "tests/e2e/ui_driver.h"

#include <cstring>

namespace e2e {

// Key and host path pairs, ending with nullptr; herd_add_e2e_test generates the table for each program.
extern const char* const kArtifacts[];

std::string Artifact(const std::string& key) {
    std::string known;
    for (const char* const* entry = kArtifacts; *entry; entry += 2) {
        if (key == entry[0]) return WindowsPath(entry[1]);
        known += ' ';
        known += entry[0];
    }
    throw DriverError("no build artifact \"" + key + "\" (known:" + (known.empty() ? " none" : known) +
                      "); name it in herd_add_e2e_test(... SETUPS ...)");
}

} // namespace e2e
