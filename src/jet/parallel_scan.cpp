// A table's rows in physical order, its pages decoded on several threads.
#include "jet/parallel_scan.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "jet/table_scan.h"
#include "jet/text.h"

namespace jet {

// A worker's own context: the same file and layout, and for Jet 3 text a
// code page of its own, as an iconv descriptor may not be shared between
// threads (later files' text is UTF-16, read without one).
struct ParallelScan::Worker {
  explicit Worker(const ReadContext& shared)
      : own_code_page(shared.format.jet3 ? std::make_unique<CodePage>(
                                               shared.code_page.number())
                                         : nullptr),
        ctx(shared.format, shared.pages,
            own_code_page != nullptr ? *own_code_page : shared.code_page) {}
  std::unique_ptr<CodePage> own_code_page;
  ReadContext ctx;
};

namespace {

// Threads kept for the scans of the whole process: starting a thread costs
// more than decoding a small table, and a command reads many tables one
// after the other. A thread is started when a task finds none idle; idle
// ones wait. The pool is never destroyed, so that a process that exits
// with a scan still open (exit() leaves the stack as it is) does not wait
// on it; its threads end with the process.
class ThreadPool {
 public:
  static ThreadPool& Get() {
    static ThreadPool* pool = new ThreadPool();
    return *pool;
  }

  // Runs `task` on a thread of the pool; false when there is none idle and
  // the system gives no more.
  bool Run(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    if (idle_ < tasks_.size()) {
      try {
        std::thread([this] { Loop(); }).detach();
      } catch (const std::system_error&) {
        tasks_.pop_back();
        return false;
      }
    }
    wake_.notify_one();
    return true;
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [&] { return !tasks_.empty(); });
      --idle_;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  size_t idle_ = 0;  // threads waiting for a task
};

}  // namespace

int ParallelScan::ThreadsFor(int scan_threads) {
  if (scan_threads > 0) return std::min(scan_threads, 64);
  if (scan_threads < 0) return 1;
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(processors), 1, kMaxThreads);
}

std::unique_ptr<ParallelScan> ParallelScan::Start(
    const ReadContext& ctx, const TableDefinition& table,
    const RowOptions& options, const std::vector<uint32_t>& pages,
    const OpenSettings& settings) {
  const int threads = ThreadsFor(settings.scan_threads);
  if (threads <= 1 || options.salvage != nullptr ||
      pages.size() < settings.scan_min_pages || pages.empty() ||
      !ctx.pages.ThreadSafeReads()) {
    return nullptr;
  }
  const size_t run_pages = std::max<size_t>(settings.scan_run_pages, 1);
  const size_t runs = (pages.size() + run_pages - 1) / run_pages;
  const size_t workers = std::min(static_cast<size_t>(threads), runs);
  std::unique_ptr<ParallelScan> scan(
      new ParallelScan(ctx, table, options, pages, run_pages, workers));
  // Without a thread to decode, the scan is read on the caller's.
  if (scan->Launch(workers) == 0) return nullptr;
  return scan;
}

ParallelScan::ParallelScan(const ReadContext& ctx, const TableDefinition& table,
                           const RowOptions& options,
                           const std::vector<uint32_t>& pages, size_t run_pages,
                           size_t threads)
    : ctx_(ctx),
      table_(table),
      options_(options),
      pages_(pages),
      run_pages_(run_pages),
      columns_(table.columns.size()),
      runs_((pages.size() + run_pages - 1) / run_pages),
      batches_(threads * kRunsPerThread) {}

size_t ParallelScan::Launch(size_t threads) {
  workers_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) {
    workers_.push_back(std::make_unique<Worker>(ctx_));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++running_;
    }
    const bool started =
        ThreadPool::Get().Run([this, w = workers_.back().get()] {
          Work(*w);
          // The scan may be gone as soon as the lock is let go: nothing of it
          // is touched after.
          std::lock_guard<std::mutex> lock(mutex_);
          --running_;
          ended_.notify_all();
        });
    if (!started) {
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
      workers_.pop_back();
      break;  // the system has no more threads to give: fewer workers
    }
  }
  return workers_.size();
}

ParallelScan::~ParallelScan() { Stop(); }

void ParallelScan::Stop() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    stop_.store(true, std::memory_order_relaxed);
    work_.notify_all();
    ended_.wait(lock, [&] { return running_ == 0; });
  }
  done_ = true;
}

void ParallelScan::Work(Worker& worker) {
  for (;;) {
    size_t run = 0;
    Batch* batch = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A run may start once the reader is done with the batch it fills.
      ++waiting_;
      work_.wait(lock, [&] {
        return stop_.load(std::memory_order_relaxed) || next_run_ >= runs_ ||
               next_run_ > last_run_ ||
               next_run_ < reading_run_ + batches_.size();
      });
      --waiting_;
      if (stop_.load(std::memory_order_relaxed) || next_run_ >= runs_ ||
          next_run_ > last_run_) {
        return;
      }
      run = next_run_++;
      batch = &batches_[run % batches_.size()];
    }
    Decode(worker, run, *batch);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batch->ready = true;
      if (batch->error) last_run_ = std::min(last_run_, run);
    }
    ready_.notify_one();
  }
}

void ParallelScan::Decode(Worker& worker, size_t run, Batch& batch) {
  batch.rows = 0;
  batch.claims.clear();
  batch.claim_ends.clear();
  batch.error.reset();
  const size_t first = run * run_pages_;
  const size_t end = std::min(pages_.size(), first + run_pages_);
  std::vector<uint32_t> pages(pages_.begin() + static_cast<ptrdiff_t>(first),
                              pages_.begin() + static_cast<ptrdiff_t>(end));
  TableCursor cursor =
      TableCursor::OpenPages(worker.ctx, table_, pages, options_);
  cursor.LogClaimsTo(&batch.claims);
  // The reader stopping ends the run between rows: nobody reads the rest.
  while (!stop_.load(std::memory_order_relaxed)) {
    const size_t at = batch.rows * columns_;
    if (batch.values.size() < at + columns_) {
      batch.values.resize(at + columns_);
    }
    Result<bool> more =
        cursor.Next(std::span<Value>(batch.values).subspan(at, columns_));
    if (!more.ok()) {
      batch.claim_ends.push_back(batch.claims.size());
      batch.error = more.take_error();
      break;
    }
    if (!*more) break;
    batch.claim_ends.push_back(batch.claims.size());
    ++batch.rows;
  }
}

void ParallelScan::LetGo(size_t run) {
  // As TableCursor's Done, but from the reader's thread and in longer
  // runs (16 MB of 4 KB pages): each release interrupts every processor
  // that runs a worker, which cost a tenth of a million-row scan at 2 MB.
  constexpr uint32_t kReleaseRun = 4096;
  const size_t first = run * run_pages_;
  const size_t end = std::min(pages_.size(), first + run_pages_);
  for (size_t i = first; i < end; ++i) {
    const uint32_t page = pages_[i];
    if (release_count_ > 0 && page == release_first_ + release_count_) {
      ++release_count_;
    } else {
      if (release_count_ > 0) {
        ctx_.pages.Release(release_first_, release_count_);
      }
      release_first_ = page;
      release_count_ = 1;
    }
    if (release_count_ >= kReleaseRun) {
      ctx_.pages.Release(release_first_, release_count_);
      release_count_ = 0;
    }
  }
}

Status ParallelScan::TakeClaims(const Batch& batch, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    JET_RETURN_IF_ERROR(claims_.Claim(batch.claims[i]));
  }
  return Status::Ok();
}

Result<Value*> ParallelScan::Fail(Error error) {
  Stop();
  return error;
}

// How many rows ahead of the one it gives out the reader asks for a row's
// values: measured best at 4 to 16 on the ten-column bench table.
constexpr size_t kPrefetchRows = 8;

Result<Value*> ParallelScan::Next() {
  if (done_) return nullptr;
  for (;;) {
    if (reading_ == nullptr) {
      if (reading_run_ >= runs_) {
        Stop();
        return nullptr;
      }
      std::unique_lock<std::mutex> lock(mutex_);
      Batch& next = batches_[reading_run_ % batches_.size()];
      ready_.wait(lock, [&] { return next.ready; });
      reading_ = &next;
      row_ = 0;
    }
    Batch& batch = *reading_;
    const size_t claims_from = row_ == 0 ? 0 : batch.claim_ends[row_ - 1];
    if (row_ < batch.rows) {
      // In the order the one-thread scan claims them, so that the first
      // row that shares bytes with an earlier one fails as it does there.
      Status claimed = TakeClaims(batch, claims_from, batch.claim_ends[row_]);
      if (!claimed.ok()) return Fail(claimed.take_error());
      Value* values = batch.values.data() + row_ * columns_;
      // The caller reads the row where a worker's core wrote it: asking for
      // a later row's lines now hides their wait.
      if (row_ + kPrefetchRows < batch.rows) {
        const char* later =
            reinterpret_cast<const char*>(values + kPrefetchRows * columns_);
        for (size_t b = 0; b < columns_ * sizeof(Value); b += 64) {
          __builtin_prefetch(later + b, 0);
        }
      }
      ++row_;
      // A page that vanished under the map while the row was decoded reads
      // as zeros: such a row is not returned.
      Status intact = ctx_.pages.Intact();
      if (!intact.ok()) return Fail(intact.take_error());
      return values;
    }
    if (batch.error) {
      // The claims the failed row made before its error come first.
      Status claimed =
          TakeClaims(batch, claims_from, batch.claim_ends[batch.rows]);
      if (!claimed.ok()) return Fail(claimed.take_error());
      return Fail(std::move(*batch.error));
    }
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batch.ready = false;
      ++reading_run_;
      // Waking a worker costs the reader a system call, so the workers
      // that wait for a free batch are woken together once there is one
      // for each; the batches still decoded keep the reader busy meanwhile.
      wake = waiting_ > 0 &&
             reading_run_ + batches_.size() - next_run_ >= workers_.size();
    }
    if (wake) work_.notify_all();
    reading_ = nullptr;
    LetGo(reading_run_ - 1);
  }
}

}  // namespace jet
