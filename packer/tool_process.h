#pragma once
// Runs another program (the signing tool) to its end and collects what it printed.
#include <string>
#include <vector>

struct ToolRun {
    int Exit = -1;
    std::string Output; // standard output and standard error, interleaved as written
};

// arguments[0] is the program, looked up on PATH when it names no folder. false (with *error) when it cannot be
// started at all; a program that runs and fails returns true with its exit code.
bool RunTool(const std::vector<std::string>& arguments, ToolRun* run, std::string* error);

#include <filesystem>

// The path of the running herdpack itself, to find what is installed beside it.
std::filesystem::path OwnProgramPath();
