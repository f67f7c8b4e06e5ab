#pragma once
// The disk set's volumes: the compressed archive cut into pieces of at most one disk's capacity, named
// after the first volume as the installer looks for them (".002", ".003" replace its extension).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The name of volume number index (1-based).
std::string VolumeName(const std::string& firstVolume, int index);

// Cuts the archive into volumes of at most capacity bytes, at least one (an empty archive gives one empty
// volume). Refuses an archive that needs more than maxVolumes.
bool SplitIntoVolumes(std::span<const std::uint8_t> archive, std::int64_t capacity, int maxVolumes,
                      std::vector<std::vector<std::uint8_t>>* volumes, std::string* error);

// Joins the volumes in order, each taken from the first of the folders that holds it. The first volume must
// exist; the next ones are taken while they are found, up to maxVolumes.
bool JoinVolumes(const std::vector<std::filesystem::path>& folders, const std::string& firstVolume, int maxVolumes,
                 std::vector<std::uint8_t>* archive, int* volumeCount, std::string* error);
