#pragma once
// herdpack's command line: a table of commands, each owning its options and its run; main only prints.
#include <functional>
#include <string>

// Parses the command line, runs the command it names and returns the exit code: 0 done, 1 the command failed
// (its reason went to printError as one line), 2 the command line itself was wrong.
int RunCommandLine(int argc, char** argv, const char* version,
                   const std::function<void(const std::string&)>& printError);
