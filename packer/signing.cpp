#include "packer/signing.h"

#include "packer/file_io.h"
#include "packer/setup_image.h"
#include "packer/tool_process.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The key's password goes to the tool in a file only this user can read, not on its command line, where every
// user of the machine could see it; the file is gone when signing ends.
class PasswordFile {
public:
    ~PasswordFile() {
        if (!Path_.empty()) {
            std::error_code ignored;
            fs::remove(Path_, ignored);
        }
    }
    bool Write(const std::string& password, std::string* error) {
#ifdef _WIN32
        // The user's own temporary folder is private to the user.
        Path_ = TemporaryNameBeside(fs::temp_directory_path() / "herdpack-password");
        std::ofstream out(Path_, std::ios::binary);
        out << password;
        if (!out.flush()) {
#else
        std::string pattern = (fs::temp_directory_path() / "herdpack-password-XXXXXX").string();
        const int descriptor = mkstemp(pattern.data()); // mode 0600
        if (descriptor >= 0) Path_ = pattern;
        const bool written = descriptor >= 0 &&
                             write(descriptor, password.data(), password.size()) == static_cast<ssize_t>(password.size());
        if (descriptor >= 0) close(descriptor);
        if (!written) {
#endif
            *error = "cannot write a temporary file for the signing password in " + fs::temp_directory_path().string();
            return false;
        }
        return true;
    }
    const fs::path& Path() const { return Path_; }

private:
    fs::path Path_;
};

// The line of the tool's output that says what went wrong: the first one that is not OpenSSL's error stack
// ("4067...:error:...") or the bare verdict.
std::string FirstReason(const std::string& output) {
    std::istringstream lines(output);
    std::string line, fallback;
    while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line == "Failed") continue;
        if (line.find(":error:") != std::string::npos) {
            if (fallback.empty()) fallback = line;
            continue;
        }
        return line;
    }
    return fallback.empty() ? "it failed without saying why" : fallback;
}

bool CheckCredentials(const SignOptions& options, std::string* error) {
    const bool pem = !options.Certificate.empty() || !options.Key.empty();
    if (options.Pkcs12.empty() == !pem) {
        *error = "sign needs either --pkcs12 FILE or --cert FILE with --key FILE";
        return false;
    }
    if (pem && (options.Certificate.empty() || options.Key.empty())) {
        *error = "sign needs both --cert and --key for a PEM certificate";
        return false;
    }
    for (const fs::path& file : {options.Pkcs12, options.Certificate, options.Key}) {
        std::error_code code;
        if (!file.empty() && !fs::is_regular_file(file, code)) {
            *error = "cannot open " + file.string() + ": no such file";
            return false;
        }
    }
    if (!options.Output.empty() && options.Files.size() != 1) {
        *error = "-o names the signed copy of one program; sign several in place";
        return false;
    }
    return true;
}

} // namespace

bool RunSign(const SignOptions& options, std::ostream& out, std::string* error) {
    if (!CheckCredentials(options, error)) return false;
    PasswordFile password;
    if (!options.PasswordVariable.empty()) {
        const char* value = std::getenv(options.PasswordVariable.c_str());
        if (!value) {
            *error = "the environment variable " + options.PasswordVariable + " (--password-env) is not set";
            return false;
        }
        if (!password.Write(value, error)) return false;
    }

    OutputBatch batch;
    for (const fs::path& file : options.Files) {
        Bytes before;
        if (!ReadWholeFile(file, &before, error)) return false;
        ImageInfo image;
        if (!InspectImage(before, &image, error)) {
            *error = file.string() + ": " + *error;
            return false;
        }
        if (image.Kind != ImageKind::Pe) {
            *error = file.string() + " is not a Windows program (no PE headers)";
            return false;
        }
        // A sealed setup program must read the same catalogue once signed.
        Trailer trailer;
        std::string unsealed;
        const bool sealed = ReadSetupTrailer(before, &trailer, &unsealed);

        const fs::path target = options.Output.empty() ? file : options.Output;
        const fs::path temporary = TemporaryNameBeside(target);
        std::vector<std::string> command{options.Tool, "sign", "-h", "sha256"};
        if (!options.Pkcs12.empty()) {
            command.insert(command.end(), {"-pkcs12", options.Pkcs12.string()});
        } else {
            command.insert(command.end(), {"-certs", options.Certificate.string(), "-key", options.Key.string()});
        }
        if (!password.Path().empty()) command.insert(command.end(), {"-readpass", password.Path().string()});
        if (!options.TimestampUrl.empty()) command.insert(command.end(), {"-ts", options.TimestampUrl});
        command.insert(command.end(), {"-in", file.string(), "-out", temporary.string()});

        std::error_code ignored;
        if (!target.parent_path().empty()) fs::create_directories(target.parent_path(), ignored);
        fs::remove(temporary, ignored);
        ToolRun run;
        if (!RunTool(command, &run, error)) return false;
        Bytes signedBytes;
        const bool read = run.Exit == 0 && ReadWholeFile(temporary, &signedBytes, error);
        fs::remove(temporary, ignored);
        if (run.Exit != 0) {
            *error = "cannot sign " + file.string() + ": " + options.Tool + ": " + FirstReason(run.Output);
            return false;
        }
        if (!read) return false;
        Trailer after;
        if (sealed && (!ReadSetupTrailer(signedBytes, &after, error) || after.Catalogue.size() != trailer.Catalogue.size() ||
                       after.DecodedSize != trailer.DecodedSize || after.Start != trailer.Start)) {
            *error = "signing " + file.string() + " moved its catalogue trailer";
            return false;
        }
        batch.Add(target, std::move(signedBytes));
    }
    if (!batch.Commit(error)) return false;
    out << "signed " << options.Files.size() << (options.Files.size() == 1 ? " program\n" : " programs\n");
    return true;
}
