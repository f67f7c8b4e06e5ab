#pragma once
// A progress bar on standard error, shown only when standard error is a terminal and the job is long.
#include <cstdint>
#include <string>

class ProgressBar {
public:
    ProgressBar(std::string label, std::uint64_t total);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Update(std::uint64_t done);

private:
    std::string Label_;
    std::uint64_t Total_;
    bool Shown_;
    int LastPercent_ = -1;
};
