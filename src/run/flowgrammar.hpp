// Line grammar of the flow file's boxed entries: an opening line whose first
// token begins with "+", a key line "++ key ++", a separator line beginning
// with "+++" and the value lines. Shared by the case-name pre-read of the
// command line and the flow-file reader.
#pragma once

#include <string>

namespace tarvik {

// First token of a line read in free format (a bare token ends at a blank,
// comma or slash; a quoted one may hold them); empty when the line holds none.
std::string first_token(const std::string& line);

// True when a line starting a box opens it: its first token begins with "+".
bool is_box_opening(const std::string& line);

// Key of a key line: true when the line, left-adjusted, begins with "++";
// key is then the text from its third character up to the next "++"
// (searched from its second character on), left-adjusted, without trailing
// blanks. A line that begins with "+++" gives an empty key; a line without a
// closing "++" is not a key line (false).
bool box_key(const std::string& line, std::string& key);

// Separator line of a box: its first three characters are "+++".
bool is_box_separator(const std::string& line);

// Trailing blanks removed.
std::string rtrim(const std::string& s);
// Leading blanks removed.
std::string ltrim(const std::string& s);

}  // namespace tarvik
