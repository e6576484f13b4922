// Printing a PDF file through CUPS (libcups; its headers stay in print.cpp):
// finding a printer by name or address and sending the file as one job
// with its options. Printer names come from scripts: only ipp:// and
// ipps:// addresses are taken as direct addresses, any other name is looked
// up among the CUPS destinations; no shell and no lp program is involved.
// Every connection to CUPS or a printer has a time limit (a process
// setting). A recorder seam (a process setting) sees every job before it
// is sent. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/process_setting.h"

namespace vx::print {

// A printer found: an ipp/ipps address, or the name (and instance) of a
// CUPS destination.
struct PrinterAddress {
  std::string uri;
  std::string name;
  std::string instance;
};

// The job's settings as the PDF object's calls set them.
struct PrintSettings {
  int32_t colour_mode = 0;  // 2 colour, 1 monochrome, 0 the printer's choice
  int32_t quality = 0;      // -1 draft, -2 low, -3 medium, -4 high; 0 the printer's choice
  bool auto_rotation = true;
  int32_t from_page = 0;  // 0: every page
  int32_t to_page = 0;
  bool fit = false;  // scaled to the paper
  std::string job_name;
};

// What is sent: the printer, the job name and the IPP job options in order.
struct PrintRequest {
  PrinterAddress printer;
  std::string job_name;
  std::vector<std::pair<std::string, std::string>> options;
};

// The job options of the settings (print-color-mode, print-quality,
// page-ranges, print-scaling; orientation-requested portrait only without
// auto_rotation, else none, so that the printer turns pages as they fit).
std::vector<std::pair<std::string, std::string>> job_options(const PrintSettings& settings);

// The printer of a name: an ipp:// or ipps:// address as it stands, the
// CUPS default destination for an empty name, else the CUPS destination of
// that name. False when there is none (or CUPS does not answer in time).
bool find_printer(const std::string& printer_name, PrinterAddress& found);

// Sends the PDF file as one application/pdf job; true when the printer or
// CUPS accepted it, else false with the reason in `error`.
bool print_pdf(const PrinterAddress& printer, const std::string& pdf_path, const PrintSettings& settings,
               std::string& error);

// The time limit of every connection, in milliseconds (30 s at start).
vx::ProcessSetting<int32_t>& print_timeout_setting();
// Called with every job before it is sent (unset: nothing).
using PrintRecorder = std::function<void(const PrintRequest& request)>;
vx::ProcessSetting<PrintRecorder>& print_recorder_setting();

}  // namespace vx::print
