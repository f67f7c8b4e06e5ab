/*
 * Turns argv into one command run. AddCommands walks the static command table, creates a CLI11
 * subcommand for each row and calls the row's Define, which binds options straight into fields of
 * a heap-allocated argument struct and returns a closure over that same struct. Parsing then fills
 * those fields. RunCommandLine looks through the collected runs for the subcommand that CLI11
 * marked as parsed and calls its closure with std::cout. Define must therefore run before parse,
 * and every Run after it.
 */
#include "packer/command_line.h"

#include "packer/commands.h"
#include "packer/setup_fields.h"
#include "packer/signing.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A command's run reads the options that its definition bound, once the command line has been parsed.
using Run = std::function<bool(std::ostream& out, std::string* error)>;

// One row per command, as the help lists them. Define adds the command's options to its CLI11 subcommand and
// returns the run that uses them; a row without one is a group of the commands Within.
struct Command {
    const char* Name;
    const char* Summary;
    Run (*Define)(CLI::App* command);
    // Empty for a leaf row; a group row points it at another table such as kLzhCommands, so the
    // tree can nest to any depth.
    std::span<const Command> Within;
};

// The two spellings that the --level options accept. With CLI::ignore_case, "FAST" maps to
// LzhLevel::Fast too, and any other word fails the parse, so the command line exits with 2.
const std::map<std::string, LzhLevel> kLevels{{"best", LzhLevel::Best}, {"fast", LzhLevel::Fast}};

// The options that several commands share, spelled once.
void AddDescription(CLI::App* command, const char* name, ProductRequest* product) {
    // The name decides the kind of option: "product" makes a positional argument, "--against"
    // (used by verify and fit) a named one. Either way parsing fails when it is absent.
    command->add_option(name, product->Path, "product description (TOML)")->required();
}
void AddSources(CLI::App* command, ProductRequest* product) {
    // The values go into ProductRequest::Sources, which WithProduct hands to LoadProduct with the
    // rest of the request.
    command->add_option("--file", product->Sources, "NAME=PATH: the source of a file that the description leaves open");
}
// A template, so that one definition serves both the ProductRequest level of pack and build and
// the LzhLevel field of lzh encode. option_text replaces CLI11's type hint in the help with the
// two accepted words.
template <typename Level> void AddLevel(CLI::App* command, Level* level, const char* help) {
    command->add_option("--level", *level, help)
        ->transform(CLI::CheckedTransformer(kLevels, CLI::ignore_case))
        ->option_text("best|fast");
}

// Every command that reads a description loads it here, once, with what its command line says over it.
template <typename Arguments, typename Then> Run WithProduct(std::shared_ptr<Arguments> arguments, Then then) {
    // The closure holds the shared_ptr, so the struct that CLI11 wrote into during parsing lives
    // as long as the Run does. LoadProduct runs first and short-circuits: if the description fails
    // to load, then is never called and the load's error is returned.
    return [arguments, then](std::ostream& out, std::string* error) {
        // A fresh description on each call, filled only by LoadProduct.
        ProductDescription product;
        return LoadProduct(arguments->Product, &product, error) && then(*arguments, product, out, error);
    };
}

Run DefinePack(CLI::App* command) {
    struct Arguments {
        ProductRequest Product;
        fs::path OutputDir, DepFile;
    };
    // Heap-allocated and shared because add_option keeps pointers into these fields past the end
    // of DefinePack. The returned closure keeps the struct alive until it runs.
    auto arguments = std::make_shared<Arguments>();
    AddDescription(command, "product", &arguments->Product);
    command->add_option("-o,--output", arguments->OutputDir, "output folder")->required();
    AddSources(command, &arguments->Product);
    // Nothing here assigns the default quoted in the help; when the option is absent the field
    // keeps the value ProductRequest starts with.
    command->add_option("--disk-capacity", arguments->Product.DiskCapacity, "bytes per disk (default 1457664)");
    AddLevel(command, &arguments->Product.Level, "compression: best or fast");
    command->add_option("--depfile", arguments->DepFile, "write a make-style list of the inputs");
    return WithProduct(arguments, [](const Arguments& given, const ProductDescription& product, std::ostream& out,
                                     std::string* error) {
        return RunPack(product, given.OutputDir, given.DepFile, out, error);
    });
}

Run DefineSeal(CLI::App* command) {
    struct Arguments {
        fs::path Setup, Trailer, Output;
        // Set by --unchecked; otherwise RunSeal refuses a setup program whose bytes carry no check
        // data for the trailer's catalogue.
        bool Unchecked = false;
    };
    auto arguments = std::make_shared<Arguments>();
    command->add_option("setup", arguments->Setup, "SETUP.EXE")->required();
    command->add_option("trailer", arguments->Trailer, "trailer file written by pack")->required();
    // Left empty when not given, which RunSeal reads as overwrite the setup program in place.
    command->add_option("-o,--output", arguments->Output, "write the sealed program here instead of in place");
    command->add_flag("--unchecked", arguments->Unchecked,
                      "seal a setup program without check data for this catalogue (it takes any disk)");
    return [arguments](std::ostream&, std::string* error) {
        return RunSeal(arguments->Setup, arguments->Trailer, arguments->Output, arguments->Unchecked, error);
    };
}

Run DefineSwapRun(CLI::App* command) {
    // Shared for the same reason as the argument structs: the option writes into this path after
    // DefineSwapRun has returned.
    auto program = std::make_shared<fs::path>();
    command->add_option("program", *program, "the .EXE to change in place")->required();
    return [program](std::ostream&, std::string* error) { return RunSwapRun(*program, error); };
}

// The certificate and how to use it, for sign and build.
void AddCredentials(CLI::App* command, SignOptions* sign) {
    command->add_option("--pkcs12", sign->Pkcs12, "certificate and key in one PKCS#12 (.pfx) file");
    command->add_option("--cert", sign->Certificate, "PEM certificate (with its chain), beside --key");
    command->add_option("--key", sign->Key, "PEM private key of --cert");
    command->add_option("--password-env", sign->PasswordVariable,
                        "environment variable that holds the password of the PKCS#12 file or key");
    command->add_option("--timestamp", sign->TimestampUrl, "RFC 3161 time-stamping service URL");
    // capture_default_str shows in the help whatever Tool already holds when the option is added.
    command->add_option("--osslsigncode", sign->Tool, "the signing tool")->capture_default_str();
}

Run DefineBuild(CLI::App* command) {
    struct Arguments {
        ProductRequest Product;
        BuildOptions Build;
        // A flag can only switch something on, so the check is stored negated here and turned back
        // into BuildOptions::CheckFit when the run starts.
        bool NoFit = false;
    };
    auto arguments = std::make_shared<Arguments>();
    AddDescription(command, "product", &arguments->Product);
    command->add_option("--out", arguments->Build.OutputDir, "the disk set's folder: disk1/, disk2/, disk3/")
        ->capture_default_str();
    command->add_option("--stubs", arguments->Build.StubsDir,
                        "folder with the SETUP.EXE and UnInstal.Exe stubs (default: those installed with herdpack)");
    // IsMember rejects any name but these two at parse time, so RunBuild only sees one of them or
    // the field's initial value.
    command->add_option("--arch", arguments->Build.Architecture, "the installed stubs' architecture")
        ->check(CLI::IsMember({"i686", "x86_64"}))
        ->capture_default_str();
    command->add_option("--setup-stub", arguments->Build.SetupStub, "the setup program stub, over --stubs");
    command->add_option("--uninstaller-stub", arguments->Build.UninstallerStub, "the uninstaller stub, over --stubs");
    AddSources(command, &arguments->Product);
    command->add_option("--disk-capacity", arguments->Product.DiskCapacity, "bytes per disk (default 1457664)");
    AddLevel(command, &arguments->Product.Level, "compression: best or fast");
    command->add_flag("--no-fit", arguments->NoFit, "skip the check that every disk fits (test disk sets)");
    command->add_option("--depfile", arguments->Build.DepFile, "write a make-style list of the inputs");
    command->add_option("--keep", arguments->Build.KeepDir,
                        "also write the trailer, the unsealed SETUP.EXE and the made UnInstal.Exe here");
    AddCredentials(command, &arguments->Build.Sign);
    return WithProduct(arguments, [](const Arguments& given, const ProductDescription& product, std::ostream& out,
                                     std::string* error) {
        // A copy, since the arguments reach the run as a const reference; the stored options stay
        // as parsed.
        BuildOptions build = given.Build;
        build.CheckFit = !given.NoFit;
        return RunBuild(product, build, out, error);
    });
}

Run DefineSign(CLI::App* command) {
    auto sign = std::make_shared<SignOptions>();
    command->add_option("programs", sign->Files, "the programs, signed in place")->required();
    // When set, RunSign writes one signed copy here rather than signing the listed programs in
    // place.
    command->add_option("-o,--output", sign->Output, "write the signed copy of one program here instead");
    AddCredentials(command, sign.get());
    return [sign](std::ostream& out, std::string* error) { return RunSign(*sign, out, error); };
}

Run DefineList(CLI::App* command) {
    struct Arguments {
        fs::path Setup;
        bool Porcelain = false;
    };
    auto arguments = std::make_shared<Arguments>();
    command->add_option("setup", arguments->Setup, "SETUP.EXE")->required();
    command->add_flag("--porcelain", arguments->Porcelain,
                      "no header: decoded-size<TAB>N, then name<TAB>offset<TAB>size");
    return [arguments](std::ostream& out, std::string* error) {
        return RunList(arguments->Setup, arguments->Porcelain, out, error);
    };
}

// The disk set by its setup program; the volumes are beside it unless --volumes says where.
void AddDiskSet(CLI::App* command, DiskSetOptions* disks) {
    command->add_option("setup", disks->Setup, "SETUP.EXE")->required();
}

Run DefineExtract(CLI::App* command) {
    struct Arguments {
        DiskSetOptions Disks;
        fs::path OutputDir;
    };
    // The defaults are copied in before the options are added. That way capture_default_str shows
    // them in the help, and they stay in place when --first-volume or --main-program is not given.
    const SetupConfigRecord defaults = DefaultSetupConfig();
    auto arguments = std::make_shared<Arguments>();
    arguments->Disks.FirstVolume = defaults.FirstVolumeFile;
    arguments->Disks.MainProgram = defaults.MainProgramFile;
    AddDiskSet(command, &arguments->Disks);
    command->add_option("-d,--directory", arguments->OutputDir, "output folder")->required();
    command->add_option("--volumes", arguments->Disks.VolumeFolders, "folders that hold the volumes");
    command->add_option("--first-volume", arguments->Disks.FirstVolume, "name of the first volume")
        ->capture_default_str();
    command->add_option("--main-program", arguments->Disks.MainProgram, "name of the main program")
        ->capture_default_str();
    return [arguments](std::ostream& out, std::string* error) {
        return RunExtract(arguments->Disks, arguments->OutputDir, out, error);
    };
}

// verify and fit: a built disk set against the description it was packed from.
struct CheckArguments {
    DiskSetOptions Disks;
    ProductRequest Product;
};

// verify and fit share the disk-set options. Only verify reads the product's files, so only it
// gets --file. Both name the description with the required --against option, because the setup
// program already takes the positional slot.
std::shared_ptr<CheckArguments> AddCheck(CLI::App* command, bool withSources) {
    auto arguments = std::make_shared<CheckArguments>();
    AddDiskSet(command, &arguments->Disks);
    AddDescription(command, "--against", &arguments->Product);
    command->add_option("--volumes", arguments->Disks.VolumeFolders, "folders that hold the volumes");
    if (withSources) AddSources(command, &arguments->Product);
    command->add_option("--disk-capacity", arguments->Product.DiskCapacity, "bytes per disk, as given to pack");
    return arguments;
}

Run DefineVerify(CLI::App* command) {
    return WithProduct(AddCheck(command, true), [](const CheckArguments& given, const ProductDescription& product,
                                                   std::ostream& out, std::string* error) {
        return RunVerify(given.Disks, product, out, error);
    });
}

Run DefineFit(CLI::App* command) {
    return WithProduct(AddCheck(command, false), [](const CheckArguments& given, const ProductDescription& product,
                                                    std::ostream& out, std::string* error) {
        return RunFit(given.Disks, product, out, error);
    });
}

Run DefineConfig(CLI::App* command) {
    struct Arguments {
        ProductRequest Product;
        fs::path Output;
        bool Uninstaller = false;
    };
    auto arguments = std::make_shared<Arguments>();
    AddDescription(command, "product", &arguments->Product);
    command->add_option("-o,--output", arguments->Output, "the C++ source to write")->required();
    command->add_flag("--uninstaller", arguments->Uninstaller, "the uninstaller's record (the product's file list)");
    return WithProduct(arguments, [](const Arguments& given, const ProductDescription& product, std::ostream&,
                                     std::string* error) {
        return RunConfig(product, given.Output, given.Uninstaller, error);
    });
}

Run DefineFiles(CLI::App* command) {
    struct Arguments {
        ProductRequest Product;
    };
    auto arguments = std::make_shared<Arguments>();
    AddDescription(command, "product", &arguments->Product);
    return WithProduct(arguments, [](const Arguments&, const ProductDescription& product, std::ostream& out,
                                     std::string*) {
        // Nothing after a successful load can fail, so this run reports success whenever the load
        // did.
        ListFiles(product, out);
        return true;
    });
}

// Shared by both lzh leaves, each binding only part of it: encode uses Level, decode uses Size.
struct LzhArguments {
    fs::path Input, Output;
    LzhLevel Level = LzhLevel::Best;
    // Wider than the decoder's 32-bit length, so that a negative or too large --size still parses
    // and reaches RunLzhDecode's range check with its own message.
    std::int64_t Size = 0;
};

Run DefineLzhEncode(CLI::App* command) {
    auto arguments = std::make_shared<LzhArguments>();
    command->add_option("input", arguments->Input, "the bytes to compress")->required();
    command->add_option("output", arguments->Output, "the stream to write")->required();
    AddLevel(command, &arguments->Level, "best or fast");
    return [arguments](std::ostream&, std::string* error) {
        return RunLzhEncode(arguments->Input, arguments->Output, arguments->Level, error);
    };
}

Run DefineLzhDecode(CLI::App* command) {
    auto arguments = std::make_shared<LzhArguments>();
    command->add_option("--size", arguments->Size, "decoded length")->required();
    command->add_option("input", arguments->Input, "the stream to decode")->required();
    command->add_option("output", arguments->Output, "the bytes to write")->required();
    return [arguments](std::ostream&, std::string* error) {
        return RunLzhDecode(arguments->Input, arguments->Output, arguments->Size, error);
    };
}

// Rows of the lzh group, reached through its Within span; each Define binds to a fresh
// LzhArguments.
const Command kLzhCommands[] = {
    {"encode", "compress input into the stream output", DefineLzhEncode, {}},
    {"decode", "decode --size bytes from the stream input into output", DefineLzhDecode, {}},
};

// The top-level rows in help order; only lzh is a group.
const Command kCommands[] = {
    {"build", "make the whole disk set from the stubs: pack, write the records, seal, lay out, sign", DefineBuild, {}},
    {"pack", "compress the product into volumes, trailer and config source", DefinePack, {}},
    {"seal", "append a catalogue trailer to a built setup program", DefineSeal, {}},
    {"swaprun", "mark a Windows program to run from the swap file, not from its disk", DefineSwapRun, {}},
    {"sign", "sign Windows programs with Authenticode (osslsigncode)", DefineSign, {}},
    {"list", "print the catalogue of a sealed setup program", DefineList, {}},
    {"extract", "join, decode and split a disk set, as the installer would", DefineExtract, {}},
    {"verify", "prove that a disk set decodes to exactly the product's files", DefineVerify, {}},
    {"fit", "check that every disk of a built disk set fits its capacity", DefineFit, {}},
    {"config", "write the configuration source alone, without packing", DefineConfig, {}},
    {"files", "print where the installer puts each file: dest|help<TAB>name", DefineFiles, {}},
    {"lzh", "the raw headerless LZH stream", nullptr, kLzhCommands},
};

using Runs = std::vector<std::pair<const CLI::App*, Run>>;

// Walks the table depth first. Each leaf gets its subcommand, and its Run is recorded beside the
// CLI::App pointer that later tells whether it was chosen. A group gets no Run and must be
// followed by exactly one of its own commands, so "herdpack lzh" alone is a parse error.
void AddCommands(CLI::App* parent, std::span<const Command> commands, Runs* runs) {
    for (const Command& row : commands) {
        CLI::App* command = parent->add_subcommand(row.Name, row.Summary);
        if (row.Define) {
            runs->emplace_back(command, row.Define(command));
        } else {
            command->require_subcommand(1);
            AddCommands(command, row.Within, runs);
        }
    }
}

} // namespace

int RunCommandLine(int argc, char** argv, const char* version,
                   const std::function<void(const std::string&)>& printError) {
    // Named, so that the help (and the manual page made from it) says "herdpack", not the path it was run by.
    CLI::App app{"herdpack: packs a product into a setup disk set and reads disk sets back", "herdpack"};
    // Exactly one top-level command; without one CLI11 throws a ParseError and the exit code is 2.
    app.require_subcommand(1);
    // --version prints this line by throwing CLI::Success, which is caught below.
    app.set_version_flag("--version", std::string("herdpack ") + version);
    Runs runs;
    AddCommands(&app, kCommands, &runs);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        // --help and --version.
        return app.exit(done);
    } catch (const CLI::ParseError& failure) {
        // CLI11's reason and a pointer to the help, kept on a single line.
        printError(std::string("herdpack: ") + failure.what() + " (see herdpack --help)");
        return 2;
    }

    std::string error;
    bool ok = false;
    try {
        // Only leaf commands are in runs, so for "lzh decode" it is decode's App that reports
        // parsed(); the loop runs that one Run and stops.
        for (const auto& [command, run] : runs)
            if (command->parsed()) {
                ok = run(std::cout, &error);
                break;
            }
    } catch (const std::exception& failure) {
        // Out of memory and the like: still one line and a failure code.
        ok = false;
        // The exception's text replaces anything the run had put into error so far.
        error = failure.what();
    }
    // Any failure, whether a false return or an exception, prints one line prefixed with the
    // program name and exits with 1.
    if (ok) return 0;
    printError("herdpack: " + error);
    return 1;
}
