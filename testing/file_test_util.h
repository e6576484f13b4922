// Whole-file reading and writing for tests: the bytes exactly as they are,
// no text conversion; and whether a path exists. Test-only; stateless.
#pragma once

#include <string>
#include <vector>

namespace vx::test {

// The bytes of the file; empty when it cannot be read.
std::string read_file(const std::string& path);
// The lines of the file without their "\n"; empty when it cannot be read.
std::vector<std::string> read_lines(const std::string& path);
// Creates or truncates the file and writes the bytes; gives false on failure.
bool write_file(const std::string& path, const std::string& bytes);
// Whether anything is at path (a link counts, also when it dangles).
bool exists(const std::string& path);

}  // namespace vx::test
