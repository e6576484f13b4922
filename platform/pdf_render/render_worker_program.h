// Where the PDF render worker (vxpdfrender) is found, one rule for every
// program that renders: the path of the process setting when one is set;
// else vxpdfrender beside the running program (an installed daemon, where
// `make install` puts both into one folder); else the worker of the build
// tree the program was built in (test programs, benchmarks, the fuzz
// replay). Internally locked; safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/process_setting.h"

namespace vx::pdf_render {

// The worker's path; empty: the rule above.
ProcessSetting<std::string>& render_worker_program_setting();

// The worker to start, or empty when none is found; `looked_at` lists each
// path tried.
std::string find_render_worker(std::vector<std::string>& looked_at);

}  // namespace vx::pdf_render
