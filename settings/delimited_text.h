#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace settings {

// Splits a list of items separated by commas or by runs of blanks (codes 1 to
// 32), the way the framework's string list takes delimited text with the comma
// as delimiter and the double quote as quote character:
// - blanks around an item belong to no item;
// - an item that opens with a double quote runs to the next double quote that
//   is not doubled, "" inside standing for one "; without a closing quote it
//   runs to the end of the value;
// - any other item runs to the next blank or comma, quotes included;
// - two commas in a row give an empty item, and so does a comma at the very
//   end (but not a comma followed by blanks only).
// Never fails.
std::vector<std::string> SplitDelimitedText(std::string_view value);

}  // namespace settings
