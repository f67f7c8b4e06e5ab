/*
 * Reads whole files into memory and writes a command's outputs all at once. OutputBatch collects
 * files by target path, so a later Add for the same target replaces the earlier bytes. Commit
 * writes each file to a temporary name beside its target, then renames every temporary into place,
 * then deletes the removals. Add and Remove may be called in any order before Commit. Errors come
 * back as one line of text naming the path and the system's reason.
 */
#include "packer/file_io.h"

#include "runtime/path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
std::string Reason() { return std::strerror(errno); }

bool WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"wb");
#else
    std::FILE* file = std::fopen(path.c_str(), "wb");
#endif
    if (!file) {
        *error = "cannot create " + path.string() + ": " + Reason();
        return false;
    }
    // With nothing to write, fwrite is skipped and the file is created empty.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The write's reason is taken now, because fclose below may set errno again.
    const std::string writeReason = written ? std::string() : Reason();
    // fclose flushes buffered data, so a failure there is also a failed write and is reported.
    if (std::fclose(file) != 0 || !written) {
        *error = "cannot write " + path.string() + ": " + (written ? Reason() : writeReason);
        return false;
    }
    return true;
}

// Windows opens "A.TXT" and "a.txt" (and "a/b" and "a\\b") as one file.
bool SameOutputPath(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    // Both sides are normalized and use '/' separators before the case-insensitive ASCII
    // comparison, so "out/./A.TXT" and "out\\a.txt" compare equal here.
    return UpperAscii(a.lexically_normal().generic_string()) == UpperAscii(b.lexically_normal().generic_string());
#else
    // Elsewhere paths must be equal element by element: "a/./b" and "a/b" count as two outputs.
    return a == b;
#endif
}

} // namespace

fs::path TemporaryNameBeside(const fs::path& target) {
    // Appending step by step: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + string + ...; as a path, the name
    // keeps the characters of a Windows file name that the ANSI code page lacks.
    fs::path name = ".";
    name += target.filename();
    name += ".herdpack-";
#ifdef _WIN32
    name += std::to_string(_getpid());
#else
    name += std::to_string(getpid());
#endif
    // For target "dist/disk1/SETUP.EXE" in process 4242 this gives
    // "dist/disk1/.SETUP.EXE.herdpack-4242". Keeping it in the target's folder lets Commit rename
    // it into place within one file system.
    return target.parent_path() / name;
}

bool ReadWholeFile(const fs::path& path, std::vector<std::uint8_t>* bytes, std::string* error) {
    std::error_code code;
    // A folder is refused before opening, and the error code is ignored: a missing path falls
    // through to the open failure below.
    if (fs::is_directory(path, code)) {
        *error = path.string() + " is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path.string() + ": " + Reason();
        return false;
    }
    in.seekg(0, std::ios::end);
    // tellg gives -1 when the stream cannot report a position, which the check below refuses.
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) {
        *error = "cannot read " + path.string();
        return false;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    // An empty file skips the read and yields an empty vector.
    if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) {
        *error = "cannot read " + path.string() + ": " + Reason();
        return false;
    }
    *bytes = std::move(data);
    // *bytes changes only on success, so a failed read leaves the caller's vector as it was.
    return true;
}

// Items that name one file must be merged: they would share one temporary name in Commit, and on
// Windows two names differing only in case would be written to the same temporary file.
void OutputBatch::Add(fs::path path, std::vector<std::uint8_t> bytes) {
    // A second file of the same name replaces the first, as a later write to the same file would.
    for (Item& item : Items_)
        if (SameOutputPath(item.Path, path)) {
            item.Bytes = std::move(bytes);
            return;
        }
    Items_.push_back({std::move(path), std::move(bytes)});
}

void OutputBatch::Add(fs::path path, const std::string& text) {
    Add(std::move(path), std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Removals are not checked against added paths.
void OutputBatch::Remove(fs::path path) { Removals_.push_back(std::move(path)); }

// Removals run only after every rename has succeeded, so a failed commit leaves the earlier run's
// outputs in place.
bool OutputBatch::Commit(std::string* error) {
    std::vector<fs::path> temporaries;
    const auto discard = [&temporaries] {
        std::error_code ignored;
        for (const fs::path& temporary : temporaries) fs::remove(temporary, ignored);
    };
    // Each item pushes exactly one temporary, in order, so temporaries[i] belongs to Items_[i] in
    // the rename loop.
    for (const Item& item : Items_) {
        std::error_code code;
        // A target with no folder part is written to the current folder, and the error code stays
        // clear.
        if (item.Path.has_parent_path()) fs::create_directories(item.Path.parent_path(), code);
        if (code) {
            *error = "cannot create folder " + item.Path.parent_path().string() + ": " + code.message();
            discard();
            return false;
        }
        temporaries.push_back(TemporaryNameBeside(item.Path));
        if (!WriteBytes(temporaries.back(), item.Bytes, error)) {
            discard();
            return false;
        }
    }
    for (std::size_t i = 0; i < Items_.size(); ++i) {
        std::error_code code;
        // No rename starts until every temporary has been fully written, so a write failure never
        // replaces an existing target.
        fs::rename(temporaries[i], Items_[i].Path, code);
        if (code) {
            *error = "cannot replace " + Items_[i].Path.string() + ": " + code.message();
            discard();
            return false;
        }
    }
    for (const fs::path& stale : Removals_) {
        std::error_code ignored;
        // A removal that fails, or whose file is already gone, is ignored.
        fs::remove(stale, ignored);
    }
    return true;
}
