// vxkespsrv: the KESP document-processing daemon.
#include "config/doc_log_store_reader.h"
#include "config/process_class_factory.h"
#include "daemon/daemon_main.h"
#include "imaging/imaging_startup.h"
#include "platform/http/http_client.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/pdf_render/pdf_renderer.h"
#include "platform/process/heap_policy.h"

int main() {
  // First, before any thread: the floating-point control word every
  // thread inherits.
  vx::imaging::set_startup_floating_point_control();
  vx::keep_freed_heap_for_reuse();
  // Before any thread makes an HTTP client.
  vx::http_client_global_init();
  // Before any thread renders a PDF page: poppler's globals, the message
  // hooks of the image and PDF libraries.
  vx::imaging_sdk::initialise();
  // The client settings of every HTTP call of the program.
  vx::create_process_class_factory();
  // The console tools read the audit log's settings from the store.
  vx::use_store_for_doc_log_settings();
  // Every start parameter comes from the command line. DaemonMain runs the
  // start-up self-tests after the first start (daemon/startup_checks.h).
  const int exit_code = DaemonMain(TDaemonOptions{});
  // The PDF render workers end with the daemon's stop.
  vx::pdf_render::end_render_workers();
  vx::free_process_class_factory();
  return exit_code;
}
