// The PostgreSQL peer of the pipeline benchmark (benchmarks only): the
// statements the pipeline issued for one document on PostgreSQL, replayed
// once per seeded document through libpq against a copy of the seeded
// database, with the same replacement of the document's texts and of
// generated ids as the SQLite peer (pipeline_bench_replay.h). Every
// connection of the capture gets one libpq connection, opened before the
// timing with the daemon's settings (client encoding, application name,
// date style, time zone); every statement text is prepared once per
// connection (PQprepare, parameters as text, bytes as binary, as the
// database layer sends them). The transaction statements go as plain
// commands, as the layer sends them; a parameterless text the server will
// not prepare (a script of several statements) does too. SET statements of
// the capture set up their connection once, before the timing.
#pragma once

#include <memory>
#include <vector>

#include "bench/pipeline_bench_install.h"
#include "bench/pipeline_bench_replay.h"
#include "platform/db/connection_string.h"
#include "platform/db/statement_counter.h"

namespace vx::bench {

// The replay on one copy, run in slices as SqliteReplay is: the
// connections are opened and set up once, before the first slice.
class PostgresReplay : public DocumentReplay {
 public:
  PostgresReplay(const ConnectionSettings& database, const std::vector<CapturedStatement>& capture,
                 const SeededDocument& captured);
  ~PostgresReplay() override;
  PostgresReplay(const PostgresReplay&) = delete;
  PostgresReplay& operator=(const PostgresReplay&) = delete;

  bool ready() const override;
  double run(const std::vector<SeededDocument>& documents) override;
  const ReplayResult& result() const override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vx::bench
