#pragma once
// Whole-file reads and all-or-nothing writes: herdpack never leaves a half-written output behind.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// A name for a file being written beside target, unique to this process (and hidden on Unix).
std::filesystem::path TemporaryNameBeside(const std::filesystem::path& target);

bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>* bytes, std::string* error);

// Collects the files of one command's output and writes them together: every file goes to a temporary name
// beside its target first, and only when all are written are they renamed into place. On failure nothing
// new is left behind.
class OutputBatch {
public:
    void Add(std::filesystem::path path, std::vector<std::uint8_t> bytes);
    void Add(std::filesystem::path path, const std::string& text);
    // Files to delete when the batch commits (stale outputs of an earlier run).
    void Remove(std::filesystem::path path);
    bool Commit(std::string* error);

private:
    struct Item {
        std::filesystem::path Path;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<Item> Items_;
    std::vector<std::filesystem::path> Removals_;
};
