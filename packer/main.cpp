// herdpack: turns a product description and the product's files into the shippable disk set, and reads
// disk sets back. Errors come back here as text and leave as one line on standard error.
#include "packer/commands.h"
#include "packer/setup_fields.h"
#include "packer/signing.h"

#include <CLI/CLI.hpp>

#include <iostream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// One line on standard error. In a Windows console the text (in the ANSI code page, as the command line and the
// file names are) is written as Unicode, so that a name such as "Répertoire" does not turn into the console's
// OEM characters.
void PrintError(const std::string& line) {
#ifdef _WIN32
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
        const std::string text = line + "\r\n";
        const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    std::cerr << line << '\n';
}

const std::map<std::string, LzhLevel> kLevels{{"best", LzhLevel::Best}, {"fast", LzhLevel::Fast}};

} // namespace

int main(int argc, char** argv) {
    // Named, so that the help (and the manual page made from it) says "herdpack", not the path it was run by.
    CLI::App app{"herdpack: packs a product into a setup disk set and reads disk sets back", "herdpack"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "herdpack " HERD_VERSION);
    const SetupConfigRecord defaults = DefaultSetupConfig();
    std::string error;
    bool ok = true;

    PackOptions pack;
    std::vector<std::string> packFiles;
    auto* packCommand = app.add_subcommand("pack", "compress the product into volumes, trailer and config source");
    packCommand->add_option("product", pack.Product, "product description (TOML)")->required();
    packCommand->add_option("-o,--output", pack.OutputDir, "output folder")->required();
    packCommand->add_option("--file", packFiles, "NAME=PATH: the source of a file that the description leaves open");
    packCommand->add_option("--disk-capacity", pack.DiskCapacity, "bytes per disk (default 1457664)");
    packCommand->add_option("--level", pack.Level, "compression: best or fast")
        ->transform(CLI::CheckedTransformer(kLevels, CLI::ignore_case))
        ->option_text("best|fast");
    packCommand->add_option("--depfile", pack.DepFile, "write a make-style list of the inputs");

    std::string sealSetup, sealTrailer, sealOutput;
    auto* sealCommand = app.add_subcommand("seal", "append a catalogue trailer to a built setup program");
    sealCommand->add_option("setup", sealSetup, "SETUP.EXE")->required();
    sealCommand->add_option("trailer", sealTrailer, "trailer file written by pack")->required();
    sealCommand->add_option("-o,--output", sealOutput, "write the sealed program here instead of in place");
    bool sealUnchecked = false;
    sealCommand->add_flag("--unchecked", sealUnchecked,
                          "seal a setup program without check data for this catalogue (it takes any disk)");

    std::string swaprunProgram;
    auto* swaprunCommand =
        app.add_subcommand("swaprun", "mark a Windows program to run from the swap file, not from its disk");
    swaprunCommand->add_option("program", swaprunProgram, "the .EXE to change in place")->required();

    SignOptions sign;
    auto* signCommand = app.add_subcommand("sign", "sign Windows programs with Authenticode (osslsigncode)");
    signCommand->add_option("programs", sign.Files, "the programs, signed in place")->required();
    signCommand->add_option("-o,--output", sign.Output, "write the signed copy of one program here instead");
    signCommand->add_option("--pkcs12", sign.Pkcs12, "certificate and key in one PKCS#12 (.pfx) file");
    signCommand->add_option("--cert", sign.Certificate, "PEM certificate (with its chain), beside --key");
    signCommand->add_option("--key", sign.Key, "PEM private key of --cert");
    signCommand->add_option("--password-env", sign.PasswordVariable,
                            "environment variable that holds the password of the PKCS#12 file or key");
    signCommand->add_option("--timestamp", sign.TimestampUrl, "RFC 3161 time-stamping service URL");
    signCommand->add_option("--osslsigncode", sign.Tool, "the signing tool")->capture_default_str();

    std::string listSetup;
    auto* listCommand = app.add_subcommand("list", "print the catalogue of a sealed setup program");
    listCommand->add_option("setup", listSetup, "SETUP.EXE")->required();
    bool listPorcelain = false;
    listCommand->add_flag("--porcelain", listPorcelain, "no header: decoded-size<TAB>N, then name<TAB>offset<TAB>size");

    DiskSetOptions disks{{}, {}, defaults.FirstVolumeFile, defaults.MainProgramFile, {}};
    std::string extractDir;
    auto* extractCommand = app.add_subcommand("extract", "join, decode and split a disk set, as the installer would");
    extractCommand->add_option("setup", disks.Setup, "SETUP.EXE")->required();
    extractCommand->add_option("-d,--directory", extractDir, "output folder")->required();
    extractCommand->add_option("--volumes", disks.VolumeFolders, "folders that hold the volumes");
    extractCommand->add_option("--first-volume", disks.FirstVolume, "name of the first volume")
        ->capture_default_str();
    extractCommand->add_option("--main-program", disks.MainProgram, "name of the main program")
        ->capture_default_str();

    std::string verifyProduct;
    std::vector<std::string> verifyFiles;
    auto* verifyCommand = app.add_subcommand("verify", "prove that a disk set decodes to exactly the product's files");
    verifyCommand->add_option("setup", disks.Setup, "SETUP.EXE")->required();
    verifyCommand->add_option("--against", verifyProduct, "product description (TOML)")->required();
    verifyCommand->add_option("--volumes", disks.VolumeFolders, "folders that hold the volumes");
    verifyCommand->add_option("--file", verifyFiles, "NAME=PATH: the source of a file that the description leaves open");
    verifyCommand->add_option("--disk-capacity", disks.DiskCapacity, "bytes per disk, as given to pack");

    std::string fitProduct;
    auto* fitCommand = app.add_subcommand("fit", "check that every disk of a built disk set fits its capacity");
    fitCommand->add_option("setup", disks.Setup, "SETUP.EXE")->required();
    fitCommand->add_option("--against", fitProduct, "product description (TOML)")->required();
    fitCommand->add_option("--volumes", disks.VolumeFolders, "folders that hold the volumes");
    fitCommand->add_option("--disk-capacity", disks.DiskCapacity, "bytes per disk, as given to pack");

    std::string configProduct;
    std::string configOutput;
    auto* configCommand = app.add_subcommand("config", "write the configuration source alone, without packing");
    configCommand->add_option("product", configProduct, "product description (TOML)")->required();
    configCommand->add_option("-o,--output", configOutput, "the C++ source to write")->required();

    std::string filesProduct;
    auto* filesCommand = app.add_subcommand("files", "print where the installer puts each file: dest|help<TAB>name");
    filesCommand->add_option("product", filesProduct, "product description (TOML)")->required();

    auto* lzhCommand = app.add_subcommand("lzh", "the raw headerless LZH stream");
    lzhCommand->require_subcommand(1);
    std::string lzhIn, lzhOut;
    LzhLevel lzhLevel = LzhLevel::Best;
    std::int64_t lzhSize = 0;
    auto* encodeCommand = lzhCommand->add_subcommand("encode", "compress input into the stream output");
    encodeCommand->add_option("input", lzhIn, "the bytes to compress")->required();
    encodeCommand->add_option("output", lzhOut, "the stream to write")->required();
    encodeCommand->add_option("--level", lzhLevel, "best or fast")
        ->transform(CLI::CheckedTransformer(kLevels, CLI::ignore_case))
        ->option_text("best|fast");
    auto* decodeCommand = lzhCommand->add_subcommand("decode", "decode --size bytes from the stream input into output");
    decodeCommand->add_option("--size", lzhSize, "decoded length")->required();
    decodeCommand->add_option("input", lzhIn, "the stream to decode")->required();
    decodeCommand->add_option("output", lzhOut, "the bytes to write")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        // --help and --version.
        return app.exit(done);
    } catch (const CLI::ParseError& failure) {
        PrintError(std::string("herdpack: ") + failure.what() + " (see herdpack --help)");
        return 2;
    }

    const auto overrides = [&error](const std::vector<std::string>& texts, SourceOverrides* sources) {
        for (const std::string& text : texts)
            if (!ParseSourceOverride(text, sources, &error)) return false;
        return true;
    };
    try {
        if (*packCommand) {
            ok = overrides(packFiles, &pack.Sources) && RunPack(pack, std::cout, &error);
        } else if (*sealCommand) {
            ok = RunSeal(sealSetup, sealTrailer, sealOutput, sealUnchecked, &error);
        } else if (*swaprunCommand) {
            ok = RunSwapRun(swaprunProgram, &error);
        } else if (*signCommand) {
            ok = RunSign(sign, std::cout, &error);
        } else if (*listCommand) {
            ok = RunList(listSetup, listPorcelain, std::cout, &error);
        } else if (*extractCommand) {
            ok = RunExtract(disks, extractDir, std::cout, &error);
        } else if (*verifyCommand) {
            SourceOverrides sources;
            ok = overrides(verifyFiles, &sources) && RunVerify(disks, verifyProduct, sources, std::cout, &error);
        } else if (*fitCommand) {
            ok = RunFit(disks, fitProduct, std::cout, &error);
        } else if (*configCommand) {
            ok = RunConfig(configProduct, configOutput, &error);
        } else if (*filesCommand) {
            ok = RunFiles(filesProduct, std::cout, &error);
        } else if (*encodeCommand) {
            ok = RunLzhEncode(lzhIn, lzhOut, lzhLevel, &error);
        } else if (*decodeCommand) {
            ok = RunLzhDecode(lzhIn, lzhOut, lzhSize, &error);
        }
    } catch (const std::exception& failure) {
        // Out of memory and the like: still one line and a failure code.
        ok = false;
        error = failure.what();
    }
    if (!ok) {
        PrintError("herdpack: " + error);
        return 1;
    }
    return 0;
}
