// Printing through CUPS (see print.h).
#include "platform/print/print.h"

#include <cups/cups.h>

#include <array>
#include <cstdio>
#include <memory>

namespace vx::print {

namespace {

struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
using HttpPtr = std::unique_ptr<http_t, HttpCloser>;

// One destination, freed with its holder.
struct DestHolder {
  cups_dest_t* dest = nullptr;
  DestHolder() = default;
  DestHolder(const DestHolder&) = delete;
  DestHolder& operator=(const DestHolder&) = delete;
  ~DestHolder() {
    if (dest) cupsFreeDests(1, dest);
  }
};

struct DestInfoHolder {
  cups_dinfo_t* info = nullptr;
  DestInfoHolder() = default;
  DestInfoHolder(const DestInfoHolder&) = delete;
  DestInfoHolder& operator=(const DestInfoHolder&) = delete;
  ~DestInfoHolder() {
    if (info) cupsFreeDestInfo(info);
  }
};

bool direct_address(const std::string& name) { return name.rfind("ipp://", 0) == 0 || name.rfind("ipps://", 0) == 0; }

// The CUPS scheduler's connection within the time limit (null when it does
// not answer).
HttpPtr scheduler_connection() {
  return HttpPtr(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              print_timeout_setting().get(), nullptr));
}

// The destination of an address: its ipp/ipps address, else its name (the
// default destination for none) at the CUPS scheduler.
bool load_destination(const PrinterAddress& printer, DestHolder& holder, HttpPtr& scheduler) {
  // An address wins over a name, and no scheduler connection is opened for it, so `scheduler`
  // stays null.
  if (!printer.uri.empty()) {
    holder.dest = cupsGetDestWithURI(nullptr, printer.uri.c_str());
    return holder.dest != nullptr;
  }
  scheduler = scheduler_connection();
  if (!scheduler) return false;
  // A null name asks CUPS for the default destination, hence the empty string is turned into null
  // rather than passed on.
  holder.dest = cupsGetNamedDest(scheduler.get(), printer.name.empty() ? nullptr : printer.name.c_str(),
                                 printer.instance.empty() ? nullptr : printer.instance.c_str());
  return holder.dest != nullptr;
}

}  // namespace

// The value is in milliseconds and is read anew for each connection, so a change applies from the
// next one on.
vx::ProcessSetting<int32_t>& print_timeout_setting() {
  static vx::ProcessSetting<int32_t> setting{30000};
  return setting;
}

vx::ProcessSetting<PrintRecorder>& print_recorder_setting() {
  static vx::ProcessSetting<PrintRecorder> setting{PrintRecorder{}};
  return setting;
}

std::vector<std::pair<std::string, std::string>> job_options(const PrintSettings& settings) {
  std::vector<std::pair<std::string, std::string>> options;
  if (settings.colour_mode == 2)
    options.emplace_back("print-color-mode", "color");
  else if (settings.colour_mode == 1)
    options.emplace_back("print-color-mode", "monochrome");
  // The IPP qualities: 3 draft, 4 normal, 5 high.
  switch (settings.quality) {
    // The four quality settings share three IPP values: draft and low both give 3, medium gives 4
    // and high gives 5. Zero or an unlisted value adds no option and leaves the choice to the
    // printer.
    case -1:
    case -2:
      options.emplace_back("print-quality", "3");
      break;
    case -3:
      options.emplace_back("print-quality", "4");
      break;
    case -4:
      options.emplace_back("print-quality", "5");
      break;
    default:
      break;
  }
  if (!settings.auto_rotation) options.emplace_back("orientation-requested", "3");
  // Pages 2 to 5 give "2-5" and a single page 3 gives "3-3". A start of 0, or an end before the
  // start, such as 4 to 2, adds no option, so the whole document is printed.
  if (settings.from_page > 0 && settings.to_page >= settings.from_page)
    options.emplace_back("page-ranges", std::to_string(settings.from_page) + "-" + std::to_string(settings.to_page));
  if (settings.fit) options.emplace_back("print-scaling", "fit");
  return options;
}

bool find_printer(const std::string& printer_name, PrinterAddress& found) {
  // Cleared first, so that a failed search leaves an empty address and not the caller's previous
  // printer.
  found = PrinterAddress{};
  PrinterAddress asked;
  if (direct_address(printer_name))
    asked.uri = printer_name;
  else
    asked.name = printer_name;
  DestHolder holder;
  HttpPtr scheduler;
  if (!load_destination(asked, holder, scheduler)) return false;
  if (!asked.uri.empty()) {
    found.uri = printer_name;
  } else {
    // The names come from the destination CUPS returned, not from the question, so an empty name
    // comes back as the default printer's real name. CUPS leaves the instance null for a plain
    // destination.
    found.name = holder.dest->name ? holder.dest->name : "";
    found.instance = holder.dest->instance ? holder.dest->instance : "";
  }
  return true;
}

// Works in steps that each need the one before: find the destination, connect to it, read its
// attributes, create the job, then stream the file into it. The first step that fails returns
// false, with a prefix in `error` telling which one it was.
bool print_pdf(const PrinterAddress& printer, const std::string& pdf_path, const PrintSettings& settings,
               std::string& error) {
  error.clear();
  PrintRequest request;
  request.printer = printer;
  request.job_name = settings.job_name;
  request.options = job_options(settings);
  // Runs before the file is opened or the printer looked up, so the recorder also sees jobs that
  // fail afterwards. The local copy stays callable if the setting is changed meanwhile.
  if (const PrintRecorder recorder = print_recorder_setting().get()) recorder(request);

  // Opened before CUPS is contacted, so an unreadable file fails without leaving an empty job
  // behind.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(pdf_path.c_str(), "rb"), &std::fclose);
  if (!file) {
    error = "cannot read " + pdf_path;
    return false;
  }
  DestHolder dest;
  HttpPtr scheduler;
  if (!load_destination(printer, dest, scheduler)) {
    error = "printer not found";
    return false;
  }
  const int timeout = print_timeout_setting().get();
  // An address is the printer itself; a destination goes through CUPS.
  const unsigned flags = printer.uri.empty() ? CUPS_DEST_FLAGS_NONE : CUPS_DEST_FLAGS_DEVICE;
  HttpPtr http(cupsConnectDest(dest.dest, flags, timeout, nullptr, nullptr, 0, nullptr, nullptr));
  if (!http) {
    error = std::string("connection: ") + cupsLastErrorString();
    return false;
  }
  // The limit given to cupsConnectDest covers connecting; this one covers later reads and writes.
  // It is in seconds, so 30000 becomes 30.0.
  httpSetTimeout(http.get(), timeout / 1000.0, nullptr, nullptr);
  DestInfoHolder info;
  // The job and document calls below all need this description of the destination. Being declared
  // after `http`, it is freed before the connection closes.
  info.info = cupsCopyDestInfo(http.get(), dest.dest);
  if (!info.info) {
    error = std::string("printer attributes: ") + cupsLastErrorString();
    return false;
  }
  // cupsAddOption may move the array and returns the new count, so both variables are carried
  // through the loop and freed together.
  int num_options = 0;
  cups_option_t* options = nullptr;
  for (const auto& [name, value] : request.options)
    num_options = cupsAddOption(name.c_str(), value.c_str(), num_options, &options);
  int job_id = 0;
  const ipp_status_t created =
      cupsCreateDestJob(http.get(), dest.dest, info.info, &job_id, settings.job_name.c_str(), num_options, options);
  // The IPP statuses up to this one are successes, including those where the printer ignored or
  // substituted some options, so such a job goes on.
  if (created > IPP_STATUS_OK_CONFLICTING) {
    cupsFreeOptions(num_options, options);
    error = std::string("job: ") + cupsLastErrorString();
    return false;
  }
  // The options went with the job, so the document brings none; the final 1 marks it as the job's
  // last document. HTTP "continue" means the file's data may follow.
  const http_status_t started = cupsStartDestDocument(http.get(), dest.dest, info.info, job_id,
                                                      settings.job_name.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1);
  cupsFreeOptions(num_options, options);
  if (started != HTTP_STATUS_CONTINUE) {
    error = std::string("document: ") + cupsLastErrorString();
    return false;
  }
  // The file is sent in pieces of at most 64 KiB, so memory use does not grow with its size:
  // 150000 bytes go as 65536, 65536 and 18928.
  std::array<char, 65536> buffer{};
  size_t count = 0;
  bool written = true;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
    if (cupsWriteRequestData(http.get(), buffer.data(), count) != HTTP_STATUS_CONTINUE) {
      written = false;
      break;
    }
  // Called even after a failed write, to end the request and collect the server's answer;
  // `written` still makes the result false then.
  const ipp_status_t finished = cupsFinishDestDocument(http.get(), dest.dest, info.info);
  if (!written || finished > IPP_STATUS_OK_CONFLICTING) {
    error = std::string("document end: ") + cupsLastErrorString();
    return false;
  }
  return true;
}

}  // namespace vx::print
