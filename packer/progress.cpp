#include "packer/progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// Below a mebibyte every job is over before a bar would be read.
constexpr std::uint64_t kLongJob = 1 << 20;
constexpr int kWidth = 40;

} // namespace

ProgressBar::ProgressBar(std::string label, std::uint64_t total)
    : Label_(std::move(label)), Total_(total), Shown_(total >= kLongJob && StandardErrorIsTerminal()) {
    Update(0);
}

ProgressBar::~ProgressBar() {
    // Blanks rather than an erase sequence: a Windows console prints escape sequences as they are.
    if (Shown_ && LastPercent_ >= 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(Label_.size()) + kWidth + 20, "");
}

void ProgressBar::Update(std::uint64_t done) {
    if (!Shown_) return;
    const int percent = static_cast<int>(done >= Total_ ? 100 : done * 100 / Total_);
    if (percent == LastPercent_) return;
    LastPercent_ = percent;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\rherdpack: %s [%.*s%*s] %3d%%", Label_.c_str(), filled,
                 "########################################", kWidth - filled, "", percent);
    std::fflush(stderr);
}
