#pragma once
// The disk set's volumes as the installer and herdpack both know them: at most kMaxVolumes, the first named by the
// configuration record, each later one named after it with ".002", ".003" for its extension.
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kMaxVolumes = 3;

// The name of volume number (1-based): the first volume's name itself, then that name with ".00<number>" in place
// of its extension (appended to a name without one).
std::string VolumeName(std::string_view firstVolume, int number);

// The number of volumes that the installer joins for the configured count: 1 to kMaxVolumes.
int InstallerVolumeCount(std::int32_t configured);
