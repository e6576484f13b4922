// The installation of the pipeline benchmark (benchmarks only): an install
// root in a temp folder as the program finds it (VELMOSYS, the registry,
// lock and data-home folders, TMPDIR below it; the default key ring; the
// link file naming the SQLite file data/vxkesp.db with the system tables,
// relative to the root as a default installation names it),
// a store seeded with what the pipeline of one primary needs (the fake
// export engine "Exp" answering at once, the pre- and post-processing
// schemes, the Basics values of the run), and documents: the first written
// through the queue manager's own create path (header and blob rows, each
// blob a file of the blob folder), the others as the same rows with their
// own ids, numbers, key hash, digest and blob files, in one transaction
// (thousands of documents in seconds, where the manager's path commits and
// audits each one). On PostgreSQL (a link to an empty database given) every
// document goes through the queue manager's create path. The environment
// points at the newest object:
// one at a time per process; the folder goes with the object (unless
// VX_BENCH_KEEP is set, for a look at the daemon's log afterwards).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

namespace vx::bench {

// The Basics values a run changes; the rest keep their defaults.
struct PipelineSettings {
  int32_t queue_stack_size = 1000;
  bool index_log = true;
  bool stack_processing = false;
  bool merge_identical = false;
  bool upload_enabled = false;
  // A hot folder "<root>hot/*.xml" is configured.
  bool hot_folder = false;
};

// The ids of one seeded document as its rows hold them.
struct SeededDocument {
  std::string id;
  std::string stack_id;
  std::string key_hash;
  std::u16string doc_no;
  std::vector<std::u16string> blob_links;  // BLOBLINK of the blob rows, by SUBID
};

class PipelineInstall {
 public:
  // `name` goes into the temp folder's name. `database`: the connection
  // string of an empty database the link file names instead of the SQLite
  // file.
  PipelineInstall(const std::string& name, const PipelineSettings& settings, const std::u16string& database = u"");
  ~PipelineInstall();
  PipelineInstall(const PipelineInstall&) = delete;
  PipelineInstall& operator=(const PipelineInstall&) = delete;

  // Writes `count` IDLE documents of 20 fields (DocNo unique, from
  // `first_number` on) with `blobs` blobs of 64 KiB each; `stack_size`
  // documents share a stack id (1: a stack per document). Their ids, in
  // the order written; fewer when `deadline` passes first. Raises when the
  // queue manager fails.
  std::vector<SeededDocument> seed(
      int count, int blobs, int first_number, int stack_size,
      std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

  // The XML of one document as an upload or a hot-folder file holds it
  // (20 fields, one blob of 64 KiB given inline), with this id.
  static std::string document_xml(const std::string& id, int number);

  // Copies the SQLite database (a consistent snapshot, WAL included) to `file`.
  void copy_database(const std::string& file) const;

  const std::string& root() const { return root_; }
  std::string database_file() const { return root_ + "data/vxkesp.db"; }
  std::string hot_folder() const { return root_ + "hot/"; }
  // The link file's connection string: a default installation's relative
  // path (resolved below the install root), or the database given.
  std::u16string connection_string() const;
  // The same database for a program of another install root: SQLite by
  // its absolute path.
  std::u16string shared_connection_string() const;

  // Writes one value of the store (raises when it cannot).
  void set_value(const std::u16string& node, const std::u16string& name, const Variant& value) const;

 private:
  std::vector<SeededDocument> seed_through_manager(int count, int blobs, int first_number, int stack_size,
                                                   std::chrono::steady_clock::time_point deadline);

  std::string root_;
  std::u16string database_;
};

}  // namespace vx::bench
