// The peer of the pipeline benchmark (benchmarks only): the statements the
// pipeline issued for one document, replayed once per seeded document
// through the sqlite3 C interface against a copy of the seeded database.
// Each document's own ids take the place of the captured document's (id,
// stack id, key hash, DocNo value, blob file names; in parameters and in
// statement texts); other 32-digit ids the capture holds (keys the run
// generated) are generated afresh per document. Every connection of the
// capture gets one handle, opened before the timing with the daemon's
// settings (WAL, synchronous=FULL, the busy time-out); every statement text
// is prepared once. The statements that set up a connection (PRAGMA) are
// not replayed: the peer keeps its connections open.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/pipeline_bench_install.h"
#include "platform/db/statement_counter.h"

namespace vx::bench {

struct ReplayResult {
  int documents = 0;  // replayed so far
  double seconds = 0;
  size_t statements_per_document = 0;
  // Of those, the audit log's (vx_log, vx_meta).
  size_t audit_statements_per_document = 0;
  int failed_statements = 0;
  std::string first_failure;
};

// The texts that stand for `document` in the statements of its capture
// (id, stack id, key hash, DocNo value, blob file names).
std::vector<std::u16string> document_keys(const SeededDocument& document);
// A 32-digit hexadecimal id.
bool is_id_text(const std::u16string& text);
// The captured 32-digit ids that are none of `keys`: keys the run generated.
std::vector<std::u16string> generated_ids(const std::vector<CapturedStatement>& capture,
                                          const std::vector<std::u16string>& keys);
bool holds_any(const std::u16string& text, const std::vector<std::u16string>& keys);
void replace_all(std::u16string& text, const std::u16string& from, const std::u16string& to);

// A replay run in slices (SqliteReplay, PostgresReplay).
class DocumentReplay {
 public:
  virtual ~DocumentReplay() = default;
  // False when the copy could not be opened or set up (result().first_failure says why).
  virtual bool ready() const = 0;
  // Replays each of `documents` once, in order; the seconds it took (also
  // added to result()).
  virtual double run(const std::vector<SeededDocument>& documents) = 0;
  virtual const ReplayResult& result() const = 0;
};

// The replay of one capture on one copy of the database, run in slices:
// the handles are opened and the capture worked out once, before the
// first slice. `after_document`, when given, runs after the statements of
// each document (its 0-based number over all slices) inside the timing;
// false counts as a failure. One thread at a time.
class SqliteReplay : public DocumentReplay {
 public:
  SqliteReplay(const std::string& database_file, const std::vector<CapturedStatement>& capture,
               const SeededDocument& captured,
               std::function<bool(int document, std::string& failure)> after_document = {});
  ~SqliteReplay() override;
  SqliteReplay(const SqliteReplay&) = delete;
  SqliteReplay& operator=(const SqliteReplay&) = delete;

  bool ready() const override;
  double run(const std::vector<SeededDocument>& documents) override;
  const ReplayResult& result() const override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vx::bench
