// The name rule's faults in words, for herdpack's errors; the installer only skips such names, so the texts stay
// off its first disk.
#include "payload/extraction_rules.h"

std::string_view DescribeFileNameFault(FileNameFault fault) {
    switch (fault) {
    case FileNameFault::None: return "";
    case FileNameFault::Empty: return "is empty";
    case FileNameFault::DotName: return "names a folder, not a file";
    case FileNameFault::NotPlain: return "is not a plain file name without a folder";
    case FileNameFault::TrailingDotOrBlank: return "ends in a dot or a blank, which Windows drops";
    case FileNameFault::DeviceName: return "is a Windows device name";
    case FileNameFault::ShortNameAlias: return "could be the short name of another file (\"~\" in an 8.3 name)";
    }
    return "";
}
