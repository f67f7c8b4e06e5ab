/*
 * Reads, rebuilds and writes back the resource section of a Windows (PE) program, and swaps the
 * setup program's logo bitmap and main icon. ReadHeaders finds the optional header, data
 * directories and section table, and ResourceSection picks the section that begins at the resource
 * directory's address. TreeReader flattens the type, name and language tree into a list of
 * Resource records, and LayOut turns such a list back into section bytes. WriteResources splices
 * those bytes in place of the old section and shifts only a base-relocation section that follows
 * it. ReplaceLogo and ReplaceIcon edit the list, so the order is ReadResources, then the
 * replacements, then WriteResources.
 */
#include "packer/resource_section.h"

#include "payload/catalogue_format.h"
#include "payload/image_layout.h"

#include <algorithm>
#include <map>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The standard resource type IDs for a bitmap, a single icon image and an icon group, and the
// indexes of the resource and base-relocation entries in the data directory array.
constexpr std::uint32_t kBitmapType = 2, kIconType = 3, kIconGroupType = 14;
constexpr std::uint32_t kResourceDirectory = 2, kRelocationDirectory = 5;
// The same high bit means a subdirectory in an entry's target word and a string name in its name
// word.
constexpr std::uint32_t kSubdirectory = 0x80000000u, kNamed = 0x80000000u;
// The tree's depth is fixed: type, name, language.
constexpr int kLevels = 3;

// Little-endian reads with no bounds check: callers keep the bytes they read inside the span.
std::uint32_t U16(std::span<const std::uint8_t> bytes, std::size_t at) { return bytes[at] | std::uint32_t{bytes[at + 1]} << 8; }
std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(ReadInt32Le(bytes.data() + at));
}
void Put16(Bytes* bytes, std::size_t at, std::uint32_t value) {
    (*bytes)[at] = static_cast<std::uint8_t>(value);
    (*bytes)[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(Bytes* bytes, std::size_t at, std::uint32_t value) { WriteInt32Le(bytes->data() + at, static_cast<std::int32_t>(value)); }

// Rounds up to a multiple, for example AlignUp(37, 8) is 40; a zero alignment would divide by
// zero, which is why ReadHeaders refuses zero alignments.
std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Where the headers that the section's place depends on lie. InspectImage has checked that the headers and every
// section's raw data are inside the file.
struct Headers {
    // File offsets of the optional header, the data directory array and the section table.
    std::size_t Optional = 0, Directories = 0, Sections = 0;
    std::uint32_t SectionCount = 0, DirectoryCount = 0, FileAlignment = 0, SectionAlignment = 0;
};

bool ReadHeaders(std::span<const std::uint8_t> program, Headers* headers, std::string* error) {
    ImageInfo image;
    if (!InspectImage(program, &image, error)) return false;
    if (image.Kind != ImageKind::Pe) {
        *error = "not a Windows program";
        return false;
    }
    // The value at 0x3C is the offset of the "PE\0\0" signature, and the COFF header follows its 4
    // bytes; the optional header comes 20 bytes later.
    const std::size_t coff = U32(program, 0x3C) + 4;
    Headers read;
    read.Optional = coff + 20;
    const std::uint32_t optionalSize = U16(program, coff + 16);
    // Magic 0x20B marks PE32+, whose optional header is 16 bytes longer before the directory
    // count, so every later offset depends on this test.
    const bool pe32Plus = optionalSize >= 2 && U16(program, read.Optional) == 0x20B;
    const std::size_t count = read.Optional + (pe32Plus ? 108 : 92);
    if (optionalSize < (pe32Plus ? 112u : 96u)) {
        *error = "the program has no data directories";
        return false;
    }
    // The declared count is capped by what the optional header can hold: a 224-byte PE32 header
    // holds (224 - 96) / 8 = 16 directories.
    read.DirectoryCount = std::min<std::uint32_t>(U32(program, count), (optionalSize - (pe32Plus ? 112 : 96)) / 8);
    read.Directories = count + 4;
    read.Sections = read.Optional + optionalSize;
    read.SectionCount = U16(program, coff + 2);
    // SectionAlignment and FileAlignment sit at the same offsets in both formats.
    read.SectionAlignment = U32(program, read.Optional + 32);
    read.FileAlignment = U32(program, read.Optional + 36);
    // Index 5 must exist, because WriteResources reads and may rewrite the relocation entry.
    if (read.DirectoryCount <= kRelocationDirectory || read.FileAlignment == 0 || read.SectionAlignment == 0) {
        *error = "the program's headers lack the resource or relocation directory";
        return false;
    }
    *headers = read;
    return true;
}

struct Section {
    // Each entry holds VirtualSize at +8, VirtualAddress at +12, SizeOfRawData at +16 and
    // PointerToRawData at +20; the index is not checked, so callers keep it below SectionCount.
    std::size_t Header = 0; // of its 40-byte entry in the section table
    std::uint32_t VirtualSize = 0, VirtualAddress = 0, RawSize = 0, RawPointer = 0;
};

Section SectionAt(std::span<const std::uint8_t> program, const Headers& headers, std::uint32_t index) {
    Section section;
    section.Header = headers.Sections + 40u * index;
    section.VirtualSize = U32(program, section.Header + 8);
    section.VirtualAddress = U32(program, section.Header + 12);
    section.RawSize = U32(program, section.Header + 16);
    section.RawPointer = U32(program, section.Header + 20);
    return section;
}

// The section that holds the resource directory, by index.
bool ResourceSection(std::span<const std::uint8_t> program, const Headers& headers, std::uint32_t* index,
                     std::string* error) {
    // The section must begin exactly at the directory's address rather than merely contain it, and
    // an address of 0 means the program has no resources.
    const std::uint32_t rva = U32(program, headers.Directories + 8 * kResourceDirectory);
    for (std::uint32_t i = 0; i < headers.SectionCount; ++i) {
        const Section section = SectionAt(program, headers, i);
        if (rva != 0 && rva == section.VirtualAddress) {
            *index = i;
            return true;
        }
    }
    *error = "the program has no resource section";
    return false;
}

// Reads the tree below a directory, bounds-checked against the section.
class TreeReader {
public:
    // Offsets in the tree are relative to the start of the section's bytes; the virtual address
    // turns a data entry's address back into such an offset.
    TreeReader(std::span<const std::uint8_t> section, std::uint32_t virtualAddress)
        : Section_(section), VirtualAddress_(virtualAddress) {}

    // Each directory has a 16-byte header whose counts of named and ID entries sit at +12 and +14,
    // followed by 8-byte entries. Capping the depth at kLevels makes a looping tree fail instead
    // of recursing forever, and a leaf above the language level is refused. On failure, out may
    // keep the records read so far.
    bool Directory(std::uint32_t at, int level, Resource path, std::vector<Resource>* out) {
        if (level >= kLevels || !Inside(at, 16)) return false;
        // Two 16-bit counts give at most 131070 entries, so entries * 8 cannot overflow.
        const std::uint32_t entries = U16(Section_, at + 12) + U16(Section_, at + 14);
        if (!Inside(at + 16, entries * 8)) return false;
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint32_t name = U32(Section_, at + 16 + 8 * i);
            const std::uint32_t target = U32(Section_, at + 20 + 8 * i);
            ResourceId id;
            if (name & kNamed) {
                if (!String(name & ~kNamed, &id.Name)) return false;
            } else {
                id.Id = name;
            }
            // The path is copied per entry, so sibling entries do not see each other's type or
            // name.
            Resource below = path;
            if (level == 0) below.Type = id;
            else if (level == 1) below.Name = id;
            else below.Language = id.Id;
            if (target & kSubdirectory) {
                if (!Directory(target & ~kSubdirectory, level + 1, below, out)) return false;
            } else {
                if (level != kLevels - 1 || !Data(target, &below)) return false;
                out->push_back(std::move(below));
            }
        }
        return true;
    }

private:
    // Testing at first keeps the subtraction from wrapping, and 64-bit arguments keep at + size
    // from overflowing.
    bool Inside(std::uint64_t at, std::uint64_t size) const { return at <= Section_.size() && size <= Section_.size() - at; }

    // A resource name is a 16-bit count of UTF-16 units followed by those units, with no
    // terminator.
    bool String(std::uint32_t at, std::u16string* text) const {
        if (!Inside(at, 2)) return false;
        const std::uint32_t length = U16(Section_, at);
        if (!Inside(at + 2, 2ull * length)) return false;
        for (std::uint32_t i = 0; i < length; ++i) text->push_back(static_cast<char16_t>(U16(Section_, at + 2 + 2 * i)));
        return true;
    }

    // A data entry holds the data's address, its size and a code page; the data must lie inside
    // this same section.
    bool Data(std::uint32_t at, Resource* resource) const {
        if (!Inside(at, 16)) return false;
        const std::uint32_t rva = U32(Section_, at), size = U32(Section_, at + 4);
        if (rva < VirtualAddress_ || !Inside(rva - VirtualAddress_, size)) return false;
        const auto data = Section_.subspan(rva - VirtualAddress_, size);
        resource->Data.assign(data.begin(), data.end());
        resource->CodePage = U32(Section_, at + 8);
        return true;
    }

    std::span<const std::uint8_t> Section_;
    std::uint32_t VirtualAddress_;
};

bool Before(const ResourceId& a, const ResourceId& b) {
    // Named entries come first, in order of their names; then IDs, ascending: the order the loader searches.
    if (a.Name.empty() != b.Name.empty()) return !a.Name.empty();
    return a.Name.empty() ? a.Id < b.Id : a.Name < b.Name;
}

// The section's bytes for these resources, placed at virtualAddress.
Bytes LayOut(const std::vector<Resource>& resources, std::uint32_t virtualAddress) {
    // Two entries with the same type, name and language collapse into one slot, and the last one
    // in the list wins.
    struct IdLess {
        bool operator()(const ResourceId& a, const ResourceId& b) const { return Before(a, b); }
    };
    std::map<ResourceId, std::map<ResourceId, std::map<std::uint32_t, const Resource*>, IdLess>, IdLess> tree;
    for (const Resource& resource : resources) tree[resource.Type][resource.Name][resource.Language] = &resource;

    // Sizes first: every directory, then the strings, then the data entries, then the data.
    std::uint32_t directories = 16 + 8 * static_cast<std::uint32_t>(tree.size());
    std::uint32_t strings = 0;
    const auto stringSize = [](const ResourceId& id) { return id.Name.empty() ? 0u : 2 + 2 * static_cast<std::uint32_t>(id.Name.size()); };
    for (const auto& [type, names] : tree) {
        strings += stringSize(type);
        directories += 16 + 8 * static_cast<std::uint32_t>(names.size());
        for (const auto& [name, languages] : names) {
            strings += stringSize(name);
            directories += 16 + 8 * static_cast<std::uint32_t>(languages.size());
        }
    }
    const std::uint32_t stringsAt = directories;
    // The data entries and each piece of data start on 8-byte boundaries. Tracing a bitmap named
    // LOGO with 100 bytes: strings take 2 + 8 = 10, so entriesAt is AlignUp(82, 8) = 88, dataAt is
    // AlignUp(104, 8) = 104, and the total is AlignUp(204, 8) = 208.
    const std::uint32_t entriesAt = AlignUp(stringsAt + strings, 8);
    std::uint32_t dataAt = AlignUp(entriesAt + 16 * static_cast<std::uint32_t>(resources.size()), 8);
    std::uint32_t total = dataAt;
    for (const Resource& resource : resources) total = AlignUp(total + static_cast<std::uint32_t>(resource.Data.size()), 8);
    Bytes section(total, 0);

    std::uint32_t nextDirectory = 0, nextString = stringsAt, nextEntry = entriesAt;
    // Hands out directory offsets from 0 in call order; the calls below request exactly the sizes
    // summed above, so they fill the region before stringsAt.
    const auto allocate = [&](std::size_t entries) {
        const std::uint32_t at = nextDirectory;
        nextDirectory += 16 + 8 * static_cast<std::uint32_t>(entries);
        return at;
    };
    // Writes the named and ID counts. Because the map orders named keys first, these counts match
    // the order of the entries. At the language level the key is a plain number, so the named
    // count stays 0.
    const auto header = [&](std::uint32_t at, const auto& level) {
        std::uint32_t named = 0;
        for (const auto& item : level)
            if constexpr (std::is_same_v<std::decay_t<decltype(item.first)>, ResourceId>) named += !item.first.Name.empty();
        Put16(&section, at + 12, named);
        Put16(&section, at + 14, static_cast<std::uint32_t>(level.size()) - named);
    };
    // Strings are not shared: each named entry writes its own copy, which matches how the string
    // sizes were summed above.
    const auto nameOf = [&](const ResourceId& id) {
        if (id.Name.empty()) return id.Id;
        const std::uint32_t at = nextString;
        Put16(&section, at, static_cast<std::uint32_t>(id.Name.size()));
        for (std::size_t i = 0; i < id.Name.size(); ++i) Put16(&section, at + 2 + 2 * i, id.Name[i]);
        nextString += stringSize(id);
        return at | kNamed;
    };

    // Breadth first, as resource compilers lay it out: the root, every type's directory, every name's.
    const std::uint32_t root = allocate(tree.size());
    header(root, tree);
    // Each type's directory offset is kept so that every type directory is allocated before any
    // name directory, giving the breadth-first order.
    std::vector<std::pair<std::uint32_t, const std::map<ResourceId, std::map<std::uint32_t, const Resource*>, IdLess>*>> typeDirs;
    std::uint32_t slot = root + 16;
    for (const auto& [type, names] : tree) {
        const std::uint32_t at = allocate(names.size());
        Put32(&section, slot, nameOf(type));
        Put32(&section, slot + 4, at | kSubdirectory);
        slot += 8;
        typeDirs.emplace_back(at, &names);
    }
    std::vector<std::pair<std::uint32_t, const std::map<std::uint32_t, const Resource*>*>> nameDirs;
    for (const auto& [at, names] : typeDirs) {
        header(at, *names);
        std::uint32_t entry = at + 16;
        for (const auto& [name, languages] : *names) {
            const std::uint32_t below = allocate(languages.size());
            Put32(&section, entry, nameOf(name));
            Put32(&section, entry + 4, below | kSubdirectory);
            entry += 8;
            nameDirs.emplace_back(below, &languages);
        }
    }
    for (const auto& [at, languages] : nameDirs) {
        // Language entries are always IDs, so only the ID count is set; the named count stays 0
        // from the zero-filled buffer.
        Put16(&section, at + 14, static_cast<std::uint32_t>(languages->size()));
        std::uint32_t entry = at + 16;
        for (const auto& [language, resource] : *languages) {
            Put32(&section, entry, language);
            // A target without the high bit points at a 16-byte data entry. The data entry stores
            // an address, so the bytes are correct only when the section is placed at
            // virtualAddress; the entry's fourth word stays zero.
            Put32(&section, entry + 4, nextEntry);
            Put32(&section, nextEntry, virtualAddress + dataAt);
            Put32(&section, nextEntry + 4, static_cast<std::uint32_t>(resource->Data.size()));
            Put32(&section, nextEntry + 8, resource->CodePage);
            std::copy(resource->Data.begin(), resource->Data.end(), section.begin() + dataAt);
            dataAt = AlignUp(dataAt + static_cast<std::uint32_t>(resource->Data.size()), 8);
            nextEntry += 16;
            entry += 8;
        }
    }
    return section;
}

// Widens each byte to one UTF-16 unit, which gives the right result only for ASCII names such as
// "LOGO".
std::u16string Wide(const char* name) { return std::u16string(name, name + std::char_traits<char>::length(name)); }

} // namespace

bool ReadResources(std::span<const std::uint8_t> program, std::vector<Resource>* resources, std::string* error) {
    Headers headers;
    std::uint32_t index = 0;
    if (!ReadHeaders(program, &headers, error) || !ResourceSection(program, headers, &index, error)) return false;
    const Section section = SectionAt(program, headers, index);
    // The read stops at the smaller of the raw and virtual sizes, so file padding past the virtual
    // size is not taken for tree data; a zero virtual size falls back to the raw size.
    const auto bytes = program.subspan(section.RawPointer, std::min(section.RawSize, section.VirtualSize ? section.VirtualSize : section.RawSize));
    std::vector<Resource> read;
    TreeReader reader(bytes, section.VirtualAddress);
    // Reading into a local list leaves *resources untouched when the tree is damaged.
    if (!reader.Directory(0, 0, Resource{}, &read)) {
        *error = "the program's resource section is damaged";
        return false;
    }
    *resources = std::move(read);
    return true;
}

bool WriteResources(Bytes* program, const std::vector<Resource>& resources, std::string* error) {
    Headers headers;
    std::uint32_t index = 0;
    if (!ReadHeaders(*program, &headers, error) || !ResourceSection(*program, headers, &index, error)) return false;
    const Section section = SectionAt(*program, headers, index);
    // The section is laid out for the address it already has, so only its size can change. For
    // example, 0x1234 bytes with a FileAlignment of 0x200 take 0x1400 raw bytes, and over an old
    // raw size of 0x1000 that is a growth of 0x400.
    const Bytes laid = LayOut(resources, section.VirtualAddress);
    const auto size = static_cast<std::uint32_t>(laid.size());
    const std::uint32_t rawSize = AlignUp(size, headers.FileAlignment);
    const std::uint32_t rawGrowth = rawSize > section.RawSize ? rawSize - section.RawSize : 0;
    const std::uint32_t virtualEnd = section.VirtualAddress + AlignUp(std::max(section.VirtualSize, section.RawSize), headers.SectionAlignment);
    const std::uint32_t newVirtualEnd = section.VirtualAddress + AlignUp(std::max(size, rawSize), headers.SectionAlignment);
    const std::uint32_t virtualGrowth = newVirtualEnd > virtualEnd ? newVirtualEnd - virtualEnd : 0;

    // What follows the section moves by the growth: only base relocations may, since nothing but their directory
    // entry points at them.
    const std::uint32_t relocations = U32(*program, headers.Directories + 8 * kRelocationDirectory);
    // Two sections cannot share one address, so when the section grows, at most one section may
    // follow it: the one that holds the base relocations.
    for (std::uint32_t i = index + 1; i < headers.SectionCount && (rawGrowth || virtualGrowth); ++i) {
        const Section after = SectionAt(*program, headers, i);
        if (after.VirtualAddress != relocations) {
            *error = "the new resources do not fit the stub's resource section, and a section other than the base "
                     "relocations follows it";
            return false;
        }
    }
    // The new file is the bytes before the section, the new layout, zeros up to the larger raw
    // size, then everything after the old section. The section never shrinks on disk, so a smaller
    // layout leaves padding.
    Bytes bytes(program->begin(), program->begin() + section.RawPointer);
    bytes.insert(bytes.end(), laid.begin(), laid.end());
    bytes.resize(bytes.size() + (std::max(rawSize, section.RawSize) - size), 0);
    bytes.insert(bytes.end(), program->begin() + section.RawPointer + section.RawSize, program->end());
    // VirtualSize and the directory's size take the exact layout size, while SizeOfRawData keeps
    // the file-aligned larger value.
    Put32(&bytes, section.Header + 8, size);
    Put32(&bytes, section.Header + 16, std::max(rawSize, section.RawSize));
    Put32(&bytes, headers.Directories + 8 * kResourceDirectory + 4, size);
    for (std::uint32_t i = index + 1; i < headers.SectionCount; ++i) {
        const Section after = SectionAt(bytes, headers, i);
        Put32(&bytes, after.Header + 12, after.VirtualAddress + virtualGrowth);
        // A pointer of 0 means the section has no file data, so it stays 0.
        if (after.RawPointer != 0) Put32(&bytes, after.Header + 20, after.RawPointer + rawGrowth);
    }
    if (virtualGrowth) {
        if (relocations != 0) Put32(&bytes, headers.Directories + 8 * kRelocationDirectory, relocations + virtualGrowth);
        // SizeOfImage sits at +56 in both formats; it grows only when the sections' addresses
        // move.
        Put32(&bytes, headers.Optional + 56, U32(bytes, headers.Optional + 56) + virtualGrowth); // SizeOfImage
    }
    *program = std::move(bytes);
    return true;
}

bool LogoBitmap(std::span<const std::uint8_t> bmp, std::vector<std::uint8_t>* bitmap, std::string* error) {
    // Checks the file header's "BM" and an information header of at least 40 bytes. Width is at
    // 18, height at 22 (negative for top-down rows), bit count at 28, compression at 30, and the
    // offset of the pixels at 10.
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || U32(bmp, 14) < 40) {
        *error = "not a BMP file";
        return false;
    }
    const auto width = static_cast<std::int32_t>(U32(bmp, 18));
    const auto height = static_cast<std::int32_t>(U32(bmp, 22));
    const std::uint32_t bits = U16(bmp, 28), compression = U32(bmp, 30), pixels = U32(bmp, 10);
    if (bits != 24 || compression != 0) {
        *error = "not a 24-bit uncompressed BMP (" + std::to_string(bits) + " bits a pixel" +
                 (compression != 0 ? ", compressed)" : ")");
        return false;
    }
    if (width != kProductLogoWidth || (height != kProductLogoHeight && height != -kProductLogoHeight)) {
        *error = "the logo is " + std::to_string(width) + " x " + std::to_string(height < 0 ? -height : height) +
                 " pixels; the backdrop draws it at " + std::to_string(kProductLogoWidth) + " x " +
                 std::to_string(kProductLogoHeight);
        return false;
    }
    // Each row pads to 4 bytes, so a 101-pixel row of 303 bytes would take 304.
    const std::uint64_t rows = AlignUp(static_cast<std::uint32_t>(width) * 3, 4) * std::uint64_t{kProductLogoHeight};
    if (pixels < 54 || pixels > bmp.size() || bmp.size() - pixels < rows) {
        *error = "the BMP file ends before its pixels do";
        return false;
    }
    // A bitmap resource is the file without its 14-byte file header: the information header, then the pixels.
    Bytes dib(bmp.begin() + 14, bmp.begin() + 54);
    // Only the first 40 bytes of the information header are kept and its size field is set to 40,
    // so a larger header is cut down to the basic one with the pixels following directly. The
    // height keeps its sign, so top-down rows stay top-down.
    Put32(&dib, 0, 40);
    dib.insert(dib.end(), bmp.begin() + pixels, bmp.begin() + pixels + static_cast<std::ptrdiff_t>(rows));
    *bitmap = std::move(dib);
    return true;
}

bool CheckIconFile(std::span<const std::uint8_t> ico, std::string* error) {
    // An icon file starts with reserved 0, type 1 and a nonzero image count, followed by one
    // 16-byte entry per image.
    if (ico.size() < 6 || U16(ico, 0) != 0 || U16(ico, 2) != 1 || U16(ico, 4) == 0 || ico.size() < 6 + 16ull * U16(ico, 4)) {
        *error = "not an icon (.ico) file";
        return false;
    }
    for (std::uint32_t i = 0; i < U16(ico, 4); ++i) {
        // Each entry gives its image's byte size at +8 and file offset at +12.
        const std::uint32_t size = U32(ico, 6 + 16 * i + 8), offset = U32(ico, 6 + 16 * i + 12);
        if (size == 0 || offset > ico.size() || size > ico.size() - offset) {
            *error = "not an icon (.ico) file: image " + std::to_string(i + 1) + " lies outside the file";
            return false;
        }
    }
    return true;
}

bool ReplaceLogo(std::vector<Resource>* resources, std::span<const std::uint8_t> bmp, std::string* error) {
    Bytes dib;
    if (!LogoBitmap(bmp, &dib, error)) return false;
    bool found = false;
    // Every bitmap named LOGO is replaced, in whatever language it is.
    for (Resource& resource : *resources)
        if (resource.Type.Id == kBitmapType && resource.Type.Name.empty() && resource.Name.Name == Wide("LOGO")) {
            resource.Data = dib;
            found = true;
        }
    if (!found) *error = "the setup stub has no bitmap LOGO to replace";
    return found;
}

bool ReplaceIcon(std::vector<Resource>* resources, std::span<const std::uint8_t> ico, std::string* error) {
    if (!CheckIconFile(ico, error)) return false;
    const std::uint32_t count = U16(ico, 4);
    auto group = std::find_if(resources->begin(), resources->end(), [](const Resource& resource) {
        return resource.Type.Id == kIconGroupType && resource.Type.Name.empty() && resource.Name.Name == Wide("MAINICON");
    });
    if (group == resources->end()) {
        *error = "the setup stub has no icon group MAINICON to replace";
        return false;
    }
    // The group's old icons go; the new ones take IDs after every icon that stays.
    std::vector<std::uint32_t> old;
    // An icon group is a 6-byte header followed by 14-byte entries whose last two bytes give an
    // icon's resource ID; the loop is bounded by both the data's length and the declared count.
    for (std::size_t at = 6; at + 14 <= group->Data.size() && old.size() < U16(group->Data, 4); at += 14)
        old.push_back(U16(group->Data, at + 12));
    // The language is saved before erase_if, which invalidates the group iterator.
    const std::uint32_t language = group->Language;
    std::erase_if(*resources, [&](const Resource& resource) {
        return resource.Type.Id == kIconType && resource.Type.Name.empty() &&
               std::find(old.begin(), old.end(), resource.Name.Id) != old.end();
    });
    // New IDs start one past the highest icon that remains: if icons 1 and 7 stay, the new ones
    // become 8, 9 and so on.
    std::uint32_t nextId = 1;
    for (const Resource& resource : *resources)
        if (resource.Type.Id == kIconType && resource.Type.Name.empty()) nextId = std::max(nextId, resource.Name.Id + 1);

    Bytes directory(6 + 14 * count, 0);
    Put16(&directory, 2, 1);
    Put16(&directory, 4, count);
    std::vector<Resource> icons;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const std::uint32_t size = U32(ico, entry + 8), offset = U32(ico, entry + 12);
        // The first 12 bytes of each file entry (dimensions, colours, planes, bits and byte size)
        // carry over; the group entry then takes a resource ID where the file had an offset.
        std::copy(ico.begin() + static_cast<std::ptrdiff_t>(entry), ico.begin() + static_cast<std::ptrdiff_t>(entry) + 12,
                  directory.begin() + 6 + 14 * i);
        Put16(&directory, 6 + 14 * i + 12, nextId + i);
        Resource icon;
        icon.Type.Id = kIconType;
        icon.Name.Id = nextId + i;
        icon.Language = language;
        icon.Data.assign(ico.begin() + offset, ico.begin() + offset + size);
        icons.push_back(std::move(icon));
    }
    // The group is looked up again because erase_if moved the list's elements.
    group = std::find_if(resources->begin(), resources->end(), [](const Resource& resource) {
        return resource.Type.Id == kIconGroupType && resource.Name.Name == Wide("MAINICON");
    });
    group->Data = std::move(directory);
    // The icons are added only after the group's data is assigned, so inserting cannot invalidate
    // the iterator while it is still in use.
    resources->insert(resources->end(), icons.begin(), icons.end());
    return true;
}
