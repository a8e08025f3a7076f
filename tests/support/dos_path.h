#pragma once

#include <string>
#include <string_view>

// MS-DOS path expansion: the drive (given or current), the drive's current
// directory in front of a relative path, upper case, "." and ".." resolved
// (never past the root). currentDirectory is the directory of the drive
// the path names, without drive or leading backslash ("BT\INBOUND").
std::string ExpandDosPath(std::string_view path, char currentDrive, std::string_view currentDirectory);

// The drive letter a path names, or the current one.
char DriveOf(std::string_view path, char currentDrive);
