/*
 * Assembles the licence agreement as one string, with the product name placed between fixed text
 * fragments and the parts separated by CR LF blank lines. Interleave joins one paragraph's
 * fragments with the name, Heading wraps a section title in blank lines, and BuildLicenceText
 * appends these pieces in reading order. The result has no line break at its end.
 */
#include "screens/licence_text.h"

#include <initializer_list>

namespace {

// Blank line between the pieces; the edit control needs carriage return and line feed.
constexpr std::string_view kBreak = "\r\n\r\n";

// The text alternates fixed fragments and the product name; a fragment that is followed by the name
// ends where the name goes.
std::string Interleave(std::string_view productName, std::initializer_list<std::string_view> fragments) {
    std::string text;
    // The flag keeps the name out of the first gap, so n fragments take n - 1 names: with name X,
    // {"a ", " b"} gives "a X b". One fragment comes back unchanged, and an empty list gives an
    // empty string.
    bool first = true;
    for (const std::string_view fragment : fragments) {
        if (!first) text += productName;
        first = false;
        text += fragment;
    }
    return text;
}

std::string Heading(std::string_view heading) {
    // The blank line both precedes and follows the title, so a section's body begins right after
    // it, with exactly one blank line on each side of the heading.
    std::string text(kBreak);
    text += heading;
    text += kBreak;
    return text;
}

} // namespace

// The name count is each list's fragments minus one, summed: 1 + 7 + 1 + 4 + 1 + 2 + 1 + 1 = 18,
// the count the header states. Adding or removing a fragment changes that count.
std::string BuildLicenceText(std::string_view productName) {
    std::string text;
    // The opening paragraph has no heading and starts at the string's first character. Each later
    // section gets its leading blank line from Heading.
    text += Interleave(productName,
                       {"You may only use the ",
                        " software under the terms of this agreement. By installing, copying or otherwise "
                        "using it you accept the terms that follow:"});
    text += Heading("LICENSE TO USE ");
    text += Interleave(
        productName,
        {"Fernhollow Tapeworks (\"the maker\") grants you a non-exclusive, non-transferable licence to install and "
         "use one copy of the ",
         " software on a single computer at a time. You may make one copy of the ",
         " software for backup purposes only, and that copy must carry every notice found on the original. You may "
         "not rent, lease, lend or sub-license the ",
         " software to anyone. You may not modify, translate, decompile or disassemble the ",
         " software, nor create works based on it. The ",
         " software and its documentation remain the property of the maker; this licence conveys no title to "
         "them. You may transfer the ",
         " software to another party only together with this agreement and only if you keep no copy of it. This "
         "licence ends by itself when you fail to comply with any of its terms, and you must then destroy every "
         "copy of the ",
         " software in your possession."});
    text += Heading("SOFTWARE MAINTENANCE");
    text += Interleave(productName,
                       {"The maker may, at its own discretion, issue corrections or new versions of the ",
                        " software. Such a correction or version is covered by this agreement unless it comes with "
                        "an agreement of its own. The maker is under no obligation to provide maintenance, support "
                        "or updates of any kind."});
    text += Heading("LIMITED WARRANTY AND DISCLAIMER OF WARRANTY");
    text += Interleave(
        productName,
        {"The ",
         " software is provided \"as is\", without warranty of any kind, either express or implied, including but "
         "not limited to the implied warranties of merchantability and fitness for a particular purpose. The whole "
         "risk as to the quality and performance of the ",
         " software lies with you. Should the ",
         " software prove defective, you, and not the maker, bear the whole cost of all necessary servicing, "
         "repair or correction. The maker does not warrant that the functions of the ",
         " software will meet your requirements or that its operation will be uninterrupted or free of errors."});
    // A bare break starts a new paragraph inside the same section, without a title.
    text += kBreak;
    text += Interleave(productName,
                       {"The maker's sole warranty is that the disks on which the ",
                        " software is supplied are free from defects in materials and workmanship under normal use "
                        "for ninety days from the date of purchase. Your sole remedy under this warranty is the "
                        "replacement of a defective disk returned to the place of purchase within that time."});
    text += kBreak;
    text += Interleave(
        productName,
        {"In no event shall the maker be liable to you for any damages, including lost profits, lost savings or "
         "other incidental or consequential damages, arising out of the use of or the inability to use the ",
         " software, even if the maker has been advised of the possibility of such damages. In any case the "
         "maker's whole liability under this agreement shall not exceed the amount that you paid for the ",
         " software."});
    text += Heading("ACKNOWLEDGMENT");
    text += Interleave(productName,
                       {"You acknowledge that you have read this agreement, that you understand it and that you "
                        "agree to be bound by its terms. You further agree that it is the complete and exclusive "
                        "statement of the agreement between you and the maker concerning the ",
                        " software, and that it replaces every proposal or prior agreement, oral or written."});
    text += kBreak;
    // The text ends on this fragment and not on a break, so there is no final line break.
    text += Interleave(productName, {"Fernhollow Tapeworks and ", " are trademarks of Fernhollow Tapeworks."});
    return text;
}
