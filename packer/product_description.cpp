#include "packer/product_description.h"

#include "packer/setup_fields.h"
#include "payload/catalogue_format.h"
#include "runtime/path.h"

#include <toml++/toml.h>

#include <set>

namespace fs = std::filesystem;

namespace {

std::string Where(const toml::node& node) {
    const auto& source = node.source();
    return ":" + std::to_string(source.begin.line);
}

// The installer's texts are single-byte ANSI; TOML is UTF-8. Code points that Windows-1252 shares with
// Latin-1 map to one byte each; anything else has no single byte and is refused.
bool ToAnsi(std::string_view utf8, std::string* ansi, std::string* error) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            const unsigned code = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            if (code >= 0xA0 && code <= 0xFF) {
                out += static_cast<char>(code);
                i += 2;
                continue;
            }
        }
        *error = "holds a character that the Windows ANSI code page cannot hold";
        return false;
    }
    *ansi = std::move(out);
    return true;
}

} // namespace

bool CheckFileName(const std::string& name, bool inCatalogue, std::string* error) {
    if (name.empty()) {
        *error = "a file name is empty";
        return false;
    }
    if (inCatalogue && name.size() > kMaxNameLength) {
        *error = "file name \"" + name + "\" is " + std::to_string(name.size()) +
                 " bytes long; the catalogue holds at most 19";
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
            *error = "file name \"" + name + "\" is not a plain file name without a folder";
            return false;
        }
    }
    if (name == "." || name == ".." || name.back() == '.' || name.back() == ' ') {
        *error = "file name \"" + name + "\" is not a valid Windows file name";
        return false;
    }
    return true;
}

namespace {

class Reader {
public:
    Reader(ProductDescription& product, std::string& error) : Product_(product), Error_(error) {}

    bool Fail(const toml::node& node, const std::string& text) {
        Error_ = Product_.Origin.string() + Where(node) + ": " + text;
        return false;
    }
    bool Fail(const std::string& text) {
        Error_ = Product_.Origin.string() + ": " + text;
        return false;
    }

    bool Setup(const toml::table& table) {
        for (const auto& [key, node] : table) {
            if (key.str() == "ExpectedArchiveSize") {
                std::int64_t value = 0;
                if (!Integer(node, key.str(), 0, INT32_MAX, &value)) return false;
                Product_.ExpectedArchiveSize = static_cast<std::int32_t>(value);
                continue;
            }
            const SetupField* field = FindField(key.str());
            if (!field) return Fail(node, "unknown setup field \"" + std::string(key.str()) + "\"");
            if (const auto* colour = std::get_if<std::uint32_t SetupConfigRecord::*>(&field->Member)) {
                std::int64_t value = 0;
                if (!Integer(node, key.str(), 0, UINT32_MAX, &value)) return false;
                Product_.Config.*(*colour) = static_cast<std::uint32_t>(value);
            } else if (const auto* number = std::get_if<std::int32_t SetupConfigRecord::*>(&field->Member)) {
                std::int64_t value = 0;
                if (!Integer(node, key.str(), INT32_MIN, INT32_MAX, &value)) return false;
                Product_.Config.*(*number) = static_cast<std::int32_t>(value);
                if (key.str() == "VolumeCount") Product_.VolumeCountGiven = true;
            } else {
                const auto* text = node.as_string();
                if (!text) return Fail(node, std::string(key.str()) + " must be a string");
                std::string ansi, why;
                if (!ToAnsi(text->get(), &ansi, &why)) return Fail(node, std::string(key.str()) + " " + why);
                Product_.Config.*std::get<std::string SetupConfigRecord::*>(field->Member) = ansi;
            }
        }
        return true;
    }

    bool Pack(const toml::table& table) {
        for (const auto& [key, node] : table) {
            if (key.str() == "disk_capacity") {
                if (!Integer(node, key.str(), 1, INT32_MAX, &Product_.DiskCapacity)) return false;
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

    bool File(const toml::node& node, bool main, ProductFile* file) {
        const auto* table = node.as_table();
        if (!table) return Fail(node, main ? "[main] must be a table" : "every [[file]] must be a table");
        for (const auto& [key, value] : *table) {
            const auto* text = value.as_string();
            if (key.str() == "source" && text) {
                file->Source = Product_.Origin.parent_path() / text->get();
            } else if (key.str() == "name" && text && !main) {
                file->Name = text->get();
            } else {
                return Fail(value, "unexpected key \"" + std::string(key.str()) + "\" (or not a string)");
            }
        }
        if (!main && file->Name.empty()) return Fail(node, "a [[file]] needs a name");
        return true;
    }

private:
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

} // namespace

FileDestination DestinationOf(const std::string& name) {
    return UpperAscii(FileExtension(name)) == ".HLP" ? FileDestination::Help : FileDestination::Destination;
}

bool ParseSourceOverride(const std::string& text, SourceOverrides* overrides, std::string* error) {
    const auto equals = text.find('=');
    if (equals == 0 || equals == std::string::npos || equals + 1 == text.size()) {
        *error = "--file wants NAME=PATH, not \"" + text + "\"";
        return false;
    }
    (*overrides)[text.substr(0, equals)] = text.substr(equals + 1);
    return true;
}

bool LoadProductDescription(const fs::path& path, const SourceOverrides& overrides, ProductDescription* product,
                            std::string* error) {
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
        else if (name == "main") ok = reader.File(node, true, &loaded.Main);
        else if (name == "file" && node.is_array_of_tables()) {
            for (const toml::node& item : *node.as_array()) {
                ProductFile file;
                if (!(ok = reader.File(item, false, &file))) break;
                loaded.Files.push_back(std::move(file));
            }
        } else {
            ok = reader.Fail(node, "unexpected \"" + std::string(name) + "\" (expected [setup], [pack], [main], [[file]])");
        }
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
    if (!CheckFileName(loaded.Main.Name, false, &why)) return fail("MainProgramFile: " + why);
    if (!CheckFileName(loaded.Config.FirstVolumeFile, false, &why)) return fail("FirstVolumeFile: " + why);
    if (!CheckFileName(loaded.Config.JoinedArchiveFile, false, &why)) return fail("JoinedArchiveFile: " + why);
    if (loaded.Files.empty()) return fail("the product needs at least one [[file]] besides the main program");
    if (loaded.Files.size() > kMaxEntryCount) return fail("the catalogue holds at most 255 files");
    // Windows names are alike regardless of letter case.
    std::set<std::string> seen{UpperAscii(loaded.Main.Name)};
    for (ProductFile& file : loaded.Files) {
        if (!CheckFileName(file.Name, true, &why)) return fail(why);
        if (!seen.insert(UpperAscii(file.Name)).second) return fail("file name \"" + file.Name + "\" appears twice");
        file.Destination = DestinationOf(file.Name);
    }
    for (const auto& [name, source] : overrides) {
        ProductFile* target = UpperAscii(name) == UpperAscii(loaded.Main.Name) ? &loaded.Main : nullptr;
        for (ProductFile& file : loaded.Files)
            if (UpperAscii(file.Name) == UpperAscii(name)) target = &file;
        if (!target) return fail("--file names \"" + name + "\", which is not a file of the product");
        target->Source = source;
    }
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
    if (!check(product.Main)) return false;
    for (const ProductFile& file : product.Files)
        if (!check(file)) return false;
    return true;
}
