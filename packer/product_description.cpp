/*
 * Loads a TOML product description into a ProductDescription. The loader starts from the default
 * setup configuration, and each top-level table is handed to a Reader method that checks every key
 * and value against its range. Errors are reported as the description's path and line. Checks that
 * need the whole description (file names, count, duplicates, the joined archive's name) come next,
 * and only then are the command line's NAME=PATH source overrides applied. LoadProduct also
 * applies the command line's disk capacity and level, and CheckSources is a separate step that
 * requires every file to have a source. Setup text is converted from UTF-8 to Windows-1252.
 */
#include "packer/product_description.h"

#include "packer/setup_fields.h"
#include "payload/catalogue_format.h"
#include "payload/extraction_rules.h"
#include "runtime/path.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <variant>

namespace fs = std::filesystem;

namespace {

// Gives ":<line>" of where the node starts, which Fail appends to the description's path.
std::string Where(const toml::node& node) {
    const auto& source = node.source();
    return ":" + std::to_string(source.begin.line);
}

// Windows-1252 gives 27 of the bytes 0x80..0x9F their own characters (the euro sign, curly quotes,
// dashes...); the other five stay unassigned. Every other byte of the code page is the Latin-1 code point
// of the same number.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<char> Cp1252Byte(char32_t code) {
    // ASCII and the range 0xA0..0xFF map to the byte of the same number, so U+00E9 becomes byte
    // 0xE9.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
    // Other code points are looked up in the table, where index n stands for byte 0x80 + n; zero
    // entries are skipped so that no code can match an unassigned byte.
    for (unsigned byte = 0; byte < 32; ++byte)
        if (kCp1252High[byte] != 0 && kCp1252High[byte] == code) return static_cast<char>(0x80 + byte);
    return std::nullopt;
}

struct AnsiFault {
    std::size_t Offset = 0; // of the refused character in the UTF-8 text
    char32_t Code = 0;
};

// The installer's texts are single-byte ANSI (Windows-1252); TOML is UTF-8 and toml++ has checked it.
std::variant<std::string, AnsiFault> ToAnsi(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length. The mask 0x7F >> length keeps the lead's
        // payload bits: for "é" (C3 A9) the length is 2, so 0xC3 & 0x1F = 0x03, and (0x03 << 6) |
        // (0xA9 & 0x3F) = 0xE9.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        const std::optional<char> byte = Cp1252Byte(code);
        // The offset is that of the character's first byte, which lets the message quote the
        // character and find its line.
        if (!byte) return AnsiFault{i, code};
        out += *byte;
        i += length;
    }
    return out;
}

// A source path from the description (UTF-8, as TOML is). Either separator works on either system, so that one
// description serves vendors on Windows and on Linux.
fs::path SourcePath(std::string_view utf8) {
    std::u8string text(utf8.begin(), utf8.end());
#ifndef _WIN32
    std::replace(text.begin(), text.end(), u8'\\', u8'/');
#endif
    return fs::path(text);
}

std::string CodePointName(char32_t code) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
    return name;
}

} // namespace

// With inCatalogue false the catalogue's length limit is skipped, while every other rule still
// applies.
bool CheckProductFileName(const std::string& name, bool inCatalogue, std::string* error) {
    if (name.empty()) {
        *error = "a file name is empty";
        return false;
    }
    if (inCatalogue && name.size() > kMaxNameLength) {
        *error = "file name \"" + name + "\" is " + std::to_string(name.size()) +
                 " bytes long; the catalogue holds at most 19";
        return false;
    }
    // The installer skips what this rule refuses, so a product packed here is installed whole.
    const FileNameFault fault = CheckFileName(name);
    if (fault != FileNameFault::None) {
        *error = "file name \"" + name + "\" " + std::string(DescribeFileNameFault(fault));
        return false;
    }
    // Stricter than the installer: a byte above ASCII names another character in every code page.
    for (const char c : name) {
        // 0x7F (DEL) is refused along with every byte above it.
        if (static_cast<unsigned char>(c) >= 0x7F) {
            *error = "file name \"" + name + "\" holds a character outside plain ASCII";
            return false;
        }
    }
    return true;
}

namespace {

class Reader {
public:
    Reader(ProductDescription& product, std::string& error) : Product_(product), Error_(error) {}

    // Each Fail overload writes the error through the shared reference and returns false, so a
    // caller can return its result directly.
    bool Fail(const toml::node& node, const std::string& text) {
        Error_ = Product_.Origin.string() + Where(node) + ": " + text;
        return false;
    }
    bool Fail(std::int64_t line, const std::string& text) {
        Error_ = Product_.Origin.string() + ":" + std::to_string(line) + ": " + text;
        return false;
    }
    bool Fail(const std::string& text) {
        Error_ = Product_.Origin.string() + ": " + text;
        return false;
    }

    bool Setup(const toml::table& table) {
        for (const auto& [key, node] : table) {
            // ExpectedArchiveSize is read before the field table is consulted because it is stored
            // on the product, not in the setup record.
            if (key.str() == "ExpectedArchiveSize") {
                std::int64_t value = 0;
                // The meter never draws against a size of 0.
                if (!Integer(node, key.str(), 1, INT32_MAX, &value)) return false;
                Product_.ExpectedArchiveSize = static_cast<std::int32_t>(value);
                continue;
            }
            const SetupField* field = FindField(key.str());
            if (!field) return Fail(node, "unknown setup field \"" + std::string(key.str()) + "\"");
            // The field's member pointer decides the check: uint32 fields take 0..UINT32_MAX,
            // int32 fields take the full signed range, and all other fields are strings.
            if (const auto* colour = std::get_if<std::uint32_t SetupConfigRecord::*>(&field->Member)) {
                std::int64_t value = 0;
                if (!Integer(node, key.str(), 0, UINT32_MAX, &value)) return false;
                Product_.Config.*(*colour) = static_cast<std::uint32_t>(value);
            } else if (const auto* number = std::get_if<std::int32_t SetupConfigRecord::*>(&field->Member)) {
                std::int64_t value = 0;
                if (!Integer(node, key.str(), INT32_MIN, INT32_MAX, &value)) return false;
                Product_.Config.*(*number) = static_cast<std::int32_t>(value);
                // Records that the description sets the volume count itself, so that the pack does
                // not replace it with the real count.
                if (key.str() == "VolumeCount") Product_.VolumeCountGiven = true;
            } else {
                const auto* text = node.as_string();
                if (!text) return Fail(node, std::string(key.str()) + " must be a string");
                auto ansi = ToAnsi(text->get());
                if (const auto* fault = std::get_if<AnsiFault>(&ansi)) {
                    const std::string_view utf8 = text->get();
                    // Turns the code point back into its UTF-8 length so that the message can
                    // quote the exact bytes: U+4E2D takes 3 bytes.
                    const std::size_t length = fault->Code < 0x800 ? 2 : fault->Code < 0x10000 ? 3 : 4;
                    return Fail(LineOf(node, utf8, fault->Offset),
                                std::string(key.str()) + " holds " + CodePointName(fault->Code) + " \"" +
                                    std::string(utf8.substr(fault->Offset, length)) +
                                    "\", which Windows-1252 (the installer's code page) cannot hold");
                }
                Product_.Config.*std::get<std::string SetupConfigRecord::*>(field->Member) =
                    std::get<std::string>(std::move(ansi));
            }
        }
        return true;
    }

    bool Pack(const toml::table& table) {
        for (const auto& [key, node] : table) {
            if (key.str() == "disk_capacity") {
                // The value is stored straight into the product, so a failed check may leave the
                // default replaced only in the local copy that the loader discards.
                if (!Integer(node, key.str(), 1, INT32_MAX, &Product_.DiskCapacity)) return false;
            } else if (key.str() == "cluster_size") {
                if (!Integer(node, key.str(), 1, 65536, &Product_.ClusterSize)) return false;
                // A power of two has one bit set, so x & (x - 1) is 0: 4096 passes, 3000 does not,
                // and 1 passes as well.
                if ((Product_.ClusterSize & (Product_.ClusterSize - 1)) != 0)
                    return Fail(node, "cluster_size must be a power of two");
            } else if (key.str() == "setup_reserve") {
                if (!Integer(node, key.str(), 0, INT32_MAX, &Product_.SetupReserve)) return false;
            } else if (key.str() == "level") {
                const auto* text = node.as_string();
                if (text && text->get() == "best") Product_.Level = LzhLevel::Best;
                else if (text && text->get() == "fast") Product_.Level = LzhLevel::Fast;
                else return Fail(node, "level must be \"best\" or \"fast\"");
            } else {
                return Fail(node, "unknown pack setting \"" + std::string(key.str()) + "\"");
            }
        }
        return true;
    }

    bool Art(const toml::table& table) {
        for (const auto& [key, node] : table) {
            const auto* text = node.as_string();
            std::filesystem::path* path = key.str() == "logo" ? &Product_.Logo : key.str() == "icon" ? &Product_.Icon : nullptr;
            // Keys other than logo and icon, and values that are not strings, are refused
            // together.
            if (!path || !text) return Fail(node, "unexpected art \"" + std::string(key.str()) + "\" (logo and icon name files)");
            *path = Product_.Origin.parent_path() / SourcePath(text->get());
        }
        return true;
    }

    bool File(const toml::node& node, bool main, ProductFile* file) {
        const auto* table = node.as_table();
        if (!table) return Fail(node, main ? "[main] must be a table" : "every [[file]] must be a table");
        for (const auto& [key, value] : *table) {
            const auto* text = value.as_string();
            // Source paths are relative to the description's folder, whatever the current folder
            // is.
            if (key.str() == "source" && text) {
                file->Source = Product_.Origin.parent_path() / SourcePath(text->get());
            } else if (key.str() == "name" && text && !main) {
                file->Name = text->get();
            } else {
                return Fail(value, "unexpected key \"" + std::string(key.str()) + "\" (or not a string)");
            }
        }
        // A missing source is allowed here, so that --file can give it later, and CheckSources
        // checks it.
        if (!main && file->Name.empty()) return Fail(node, "a [[file]] needs a name");
        return true;
    }

private:
    // The line of the character at offset in a string value: a multi-line string is counted back from its
    // closing line, since the newline right after an opening """ is not part of the value.
    static std::int64_t LineOf(const toml::node& node, std::string_view value, std::size_t offset) {
        const auto& source = node.source();
        // A string on one line reports that line.
        if (source.end.line == source.begin.line) return source.begin.line;
        const auto after = std::count(value.begin() + static_cast<std::ptrdiff_t>(offset), value.end(), '\n');
        return static_cast<std::int64_t>(source.end.line) - after;
    }

    static const SetupField* FindField(std::string_view name) {
        for (const SetupField& field : SetupFields())
            if (name == field.Name) return &field;
        return nullptr;
    }

    bool Integer(const toml::node& node, std::string_view key, std::int64_t low, std::int64_t high,
                 std::int64_t* value) {
        const auto* integer = node.as_integer();
        if (!integer || integer->get() < low || integer->get() > high)
            return Fail(node, std::string(key) + " must be an integer from " + std::to_string(low) + " to " +
                                  std::to_string(high));
        *value = integer->get();
        return true;
    }

    ProductDescription& Product_;
    std::string& Error_;
};

// The joined archive lies in the destination beside the installed files until decoding deletes it.
bool CheckArchiveName(const ProductDescription& product, std::string* error) {
    const std::string& archive = product.Config.JoinedArchiveFile;
    // SameFileName compares as Windows resolves names, so a difference in letter case alone does
    // not avoid the clash.
    if (SameFileName(archive, product.Main.Name)) {
        *error = "JoinedArchiveFile \"" + archive + "\" names the same file as MainProgramFile \"" +
                 product.Main.Name + "\": the installer would decode the archive into itself";
        return false;
    }
    for (const ProductFile& file : product.Files)
        if (SameFileName(archive, file.Name)) {
            *error = "JoinedArchiveFile \"" + archive + "\" names the same file as the catalogued \"" + file.Name +
                     "\": the installer would overwrite that file and then delete it";
            return false;
        }
    return true;
}

// NAME=PATH pairs from the command line, by name: a later one for the same name wins.
using SourceOverrides = std::map<std::string, std::filesystem::path>;

bool ParseSourceOverride(const std::string& text, SourceOverrides* overrides, std::string* error) {
    const auto equals = text.find('=');
    // The name and the path must both be non-empty. Only the first '=' splits, so "A=B=C" gives
    // name "A" and path "B=C".
    if (equals == 0 || equals == std::string::npos || equals + 1 == text.size()) {
        *error = "--file wants NAME=PATH, not \"" + text + "\"";
        return false;
    }
    (*overrides)[text.substr(0, equals)] = text.substr(equals + 1);
    return true;
}

bool LoadProductDescription(const fs::path& path, const SourceOverrides& overrides, ProductDescription* product,
                            std::string* error) {
    // Everything is built in a local copy, so a failure leaves *product untouched.
    ProductDescription loaded;
    loaded.Origin = path;
    loaded.Config = DefaultSetupConfig();
    toml::table document;
    try {
        document = toml::parse_file(path.string());
    } catch (const toml::parse_error& failure) {
        const auto& where = failure.source().begin;
        *error = path.string() + ":" + std::to_string(where.line) + ": " + std::string(failure.description());
        // parse_file reports a missing file as a parse error too; say it plainly.
        if (!fs::exists(path)) *error = "cannot open " + path.string() + ": no such file";
        return false;
    }

    Reader reader(loaded, *error);
    for (const auto& [key, node] : document) {
        const std::string_view name = key.str();
        bool ok = true;
        if (name == "setup" && node.is_table()) ok = reader.Setup(*node.as_table());
        else if (name == "pack" && node.is_table()) ok = reader.Pack(*node.as_table());
        else if (name == "art" && node.is_table()) ok = reader.Art(*node.as_table());
        else if (name == "main") ok = reader.File(node, true, &loaded.Main);
        else if (name == "file" && node.is_array_of_tables()) {
            for (const toml::node& item : *node.as_array()) {
                ProductFile file;
                if (!(ok = reader.File(item, false, &file))) break;
                loaded.Files.push_back(std::move(file));
            }
        } else {
            ok = reader.Fail(node, "unexpected \"" + std::string(name) + "\" (expected [setup], [pack], [art], [main], [[file]])");
        }
        // The first failing table ends the load, so only one error is reported.
        if (!ok) return false;
    }

    // The group name defaults to the product's name in every build: a product that renames itself and
    // leaves the group alone gets its own name offered.
    if (!document["setup"]["GroupName"]) loaded.Config.GroupName = loaded.Config.ProductName;
    loaded.Main.Name = loaded.Config.MainProgramFile;
    const auto fail = [&](const std::string& why) {
        *error = path.string() + ": " + why;
        return false;
    };
    std::string why;
    // The installation's journal names the main program and the joined archive as it names catalogued files,
    // and the programs that read it refuse longer names.
    if (!CheckProductFileName(loaded.Main.Name, true, &why)) return fail("MainProgramFile: " + why);
    // FirstVolumeFile is not a catalogued file, so it is spared the catalogue's length limit.
    if (!CheckProductFileName(loaded.Config.FirstVolumeFile, false, &why)) return fail("FirstVolumeFile: " + why);
    if (!CheckProductFileName(loaded.Config.JoinedArchiveFile, true, &why)) return fail("JoinedArchiveFile: " + why);
    if (loaded.Files.empty()) return fail("the product needs at least one [[file]] besides the main program");
    if (loaded.Files.size() > kMaxEntryCount) return fail("the catalogue holds at most 255 files");
    // Names that Windows resolves alike (letter case, trailing dots and blanks) are one file.
    std::set<std::string> seen{ResolvedFileName(loaded.Main.Name)};
    for (ProductFile& file : loaded.Files) {
        if (!CheckProductFileName(file.Name, true, &why)) return fail(why);
        if (!seen.insert(ResolvedFileName(file.Name)).second) return fail("file name \"" + file.Name + "\" appears twice");
        file.Place = PlaceOf(file.Name);
    }
    // This needs the main program's final name, set a few lines above.
    if (!CheckArchiveName(loaded, &why)) return fail(why);
    for (const auto& [name, source] : overrides) {
        // Names are matched regardless of ASCII case. An override path is used exactly as given,
        // not joined to the description's folder as the description's own sources are.
        ProductFile* target = UpperAscii(name) == UpperAscii(loaded.Main.Name) ? &loaded.Main : nullptr;
        for (ProductFile& file : loaded.Files)
            if (UpperAscii(file.Name) == UpperAscii(name)) target = &file;
        if (!target) return fail("--file names \"" + name + "\", which is not a file of the product");
        // Overrides come after every name check, so they change sources only, never names.
        target->Source = source;
    }
    *product = std::move(loaded);
    return true;
}

} // namespace

bool LoadProduct(const ProductRequest& request, ProductDescription* product, std::string* error) {
    SourceOverrides sources;
    for (const std::string& text : request.Sources)
        if (!ParseSourceOverride(text, &sources, error)) return false;
    ProductDescription loaded;
    if (!LoadProductDescription(request.Path, sources, &loaded, error)) return false;
    // Command-line values replace the description's after loading, so they win over [pack].
    if (request.DiskCapacity) loaded.DiskCapacity = *request.DiskCapacity;
    if (request.Level) loaded.Level = *request.Level;
    *product = std::move(loaded);
    return true;
}

bool CheckSources(const ProductDescription& product, std::string* error) {
    const auto check = [&](const ProductFile& file) {
        if (!file.Source.empty()) return true;
        *error = product.Origin.string() + ": no source for \"" + file.Name + "\": give one in the description or with --file " +
                 file.Name + "=PATH";
        return false;
    };
    // The main program is checked first, then the files in description order, and the first one
    // without a source is the one reported.
    if (!check(product.Main)) return false;
    for (const ProductFile& file : product.Files)
        if (!check(file)) return false;
    return true;
}
