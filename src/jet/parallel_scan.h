// A table's rows in physical order, its pages decoded on several threads.
#ifndef OPENDB_JET_PARALLEL_SCAN_H_
#define OPENDB_JET_PARALLEL_SCAN_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/open_settings.h"
#include "jet/read_context.h"
#include "jet/row_decoder.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace jet {

// The rows TableCursor::Open's cursor gives, with the same values and the
// same error at the same row, but with runs of the table's pages decoded
// ahead of the reader by worker threads. Each run is a cursor of its own
// (TableCursor::OpenPages); the reader takes the runs' rows in page order.
//
// A row's claims (RowClaims: rows reached through pointers, long values)
// are checked twice: by its run's cursor, against the rows of that run
// before it, which keeps a hostile run from reading a chain again and
// again; and on the reader's thread against every row of the scan before
// it, in the order the one-thread scan makes them, before the row is given
// out. A run's error ends that run and no later run starts; the reader
// gives the rows before it, then the error. The file-changed check runs on
// the reader's thread as each row is given out.
//
// At most kRunsPerThread runs per thread are decoded ahead of the reader,
// each OpenSettings::scan_run_pages pages, so memory stays bounded and a
// hostile file read to its first damage costs a small multiple of the file.
class ParallelScan {
 public:
  static constexpr size_t kRunsPerThread = 3;
  static constexpr int kMaxThreads = 8;

  // A scan of `pages` (a cursor's from Open) on the threads `settings`
  // asks for, or null when that is one thread, when the table has fewer
  // pages than settings.scan_min_pages, when `options` salvage (whose
  // reports come in page order from one thread), or when the file's pages
  // cannot be read by several threads at once (PageReader::ThreadSafeReads:
  // an encrypted file, one read with pread). The context, the definition
  // and what `options` points at must outlive the scan.
  static std::unique_ptr<ParallelScan> Start(const ReadContext& ctx,
                                             const TableDefinition& table,
                                             const RowOptions& options,
                                             const std::vector<uint32_t>& pages,
                                             const OpenSettings& settings);
  // The threads a setting of scan_threads stands for: itself when
  // positive (at most 64), one a processor up to kMaxThreads for 0, one
  // for less.
  static int ThreadsFor(int scan_threads);

  // Stops the workers and waits for them to return.
  ~ParallelScan();
  ParallelScan(const ParallelScan&) = delete;
  ParallelScan& operator=(const ParallelScan&) = delete;

  // The next row, one value per column, where its worker decoded it: it
  // stays as it is until the next call, and after the last row until the
  // scan is destroyed (at an error, the row before may be gone). Null
  // after the last row; fails as TableCursor::Next does; after either, or
  // after Stop, it returns null.
  Result<Value*> Next();
  // Ends the scan: no more runs start, and it waits for the workers (on
  // threads of a pool the process keeps) to return.
  void Stop();

 private:
  // One run's rows, decoded; reused from run to run. Each on cache lines
  // of its own, as one worker writes it while the reader reads another.
  struct alignas(64) Batch {
    std::vector<Value> values;  // by row, `columns_` each; may hold more
    // Every claim the run's rows made, in order; row i's are
    // [claim_ends[i - 1], claim_ends[i]), and when `failed`, the claims of
    // the row that failed end at claim_ends[rows].
    std::vector<RowClaims::Range> claims;
    std::vector<size_t> claim_ends;
    size_t rows = 0;
    std::optional<Error> error;  // the run ended with it, after `rows`
    bool ready = false;          // filled; the reader's until it is done
  };
  struct Worker;

  ParallelScan(const ReadContext& ctx, const TableDefinition& table,
               const RowOptions& options, const std::vector<uint32_t>& pages,
               size_t run_pages, size_t threads);
  // Starts up to `threads` workers; returns how many started.
  size_t Launch(size_t threads);
  void Work(Worker& worker);
  // Decodes run `run` into `batch`.
  void Decode(Worker& worker, size_t run, Batch& batch);
  // Takes the claims [from, to) of the current batch into the scan's.
  Status TakeClaims(const Batch& batch, size_t from, size_t to);
  Result<Value*> Fail(Error error);
  // Lets go of the mapped pages of run `run`, which the reader is done
  // with.
  void LetGo(size_t run);

  const ReadContext& ctx_;
  const TableDefinition& table_;
  RowOptions options_;
  const std::vector<uint32_t> pages_;
  const size_t run_pages_;
  const size_t columns_;
  const size_t runs_;
  RowClaims claims_;  // every row's, in row order: the reader's only

  // What the workers write sits apart from what the reader reads at each
  // row: sharing a cache line would cost the reader a miss a row.
  alignas(64) std::mutex mutex_;
  std::condition_variable work_;   // a run may start, or stop
  std::condition_variable ready_;  // a batch was filled
  std::condition_variable ended_;  // a worker has returned
  // Guarded by mutex_:
  size_t next_run_ = 0;         // the next run a worker takes
  size_t reading_run_ = 0;      // the run the reader takes rows from
  size_t last_run_ = SIZE_MAX;  // no run after it starts (it failed)
  size_t waiting_ = 0;          // workers waiting for a free batch
  size_t running_ = 0;          // workers not yet returned
  // Set under mutex_, read by the workers between rows too.
  std::atomic<bool> stop_{false};
  std::vector<Batch> batches_;  // run r fills batches_[r % size()]

  // The reader's place in batches_[reading_run_ % size()].
  alignas(64) Batch* reading_ = nullptr;
  size_t row_ = 0;
  bool done_ = false;
  uint32_t release_first_ = 0;  // pages read, not yet let go
  uint32_t release_count_ = 0;

  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace jet

#endif  // OPENDB_JET_PARALLEL_SCAN_H_
