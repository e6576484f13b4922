// Office documents (DOC, DOCX, ODT, RTF, XLS, XLSX, PPT, PPTX) to PDF/A with
// the office suite run headless as a child process: an argument vector,
// never a shell; standard handles on /dev/null; the leader of a new process
// group, which is killed when the run ends or its time limit passes; a
// throwaway user profile whose settings switch macros off and never update
// links; an empty network namespace when the system lets us make one. The
// program paths are vx::SystemPaths (soffice, unshare), the time limit and
// the work folder office_settings.h. The source is copied into the work
// folder under a fixed name, so no name the suite sees or writes comes from
// the caller or the document. Safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx::office {

// The suite's application that opens a document, and its PDF export filter.
enum class OfficeFamily { writer, calc, impress };

// Why a run gave no PDF.
enum class OfficeResult { ok, no_program, failed, timed_out, no_output, io_error };

// Converts `source` (its kind given by `extension`, "docx", "odt", ...)
// into a PDF/A file of `pdfa_part` (1 to 3, conformance level b; 0 a plain
// PDF) with JPEG images at `image_quality` (1 to 100) at `target`, written
// through a temporary file and a rename. The work folders are removed on
// every path.
OfficeResult convert_with_office_suite(const std::string& source, const std::string& extension, OfficeFamily family,
                                       int32_t pdfa_part, int32_t image_quality, const std::string& target);

// The arguments put in front of the suite's own to run it without a
// network: "unshare --net" as root, "unshare --user --map-root-user --net
// --" otherwise; empty when the probe (the same with "true") failed. The
// probe runs once per unshare path.
std::vector<std::string> network_namespace_prefix();

// The settings file of a throwaway profile (macros off, links never
// updated).
std::string throwaway_profile_settings();

}  // namespace vx::office
