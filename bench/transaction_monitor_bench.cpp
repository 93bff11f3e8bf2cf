// How soon the change monitor sees a commit, against the least any waiter on a named semaphore
// can do: a thread blocked in sem_clockwait woken by a sem_post, as the monitor's worker is. The monitor's side is
// stamped by a log handler when the worker writes "Transaction completion signal received"; the
// goal is a median at most 1.5 times the bare wake-up. A third side measures commit to callback,
// less the 0.5 s quiet period. The closing line gives the medians and the ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "event_signaller/event_signaller.hpp"
#include "quarvel_visualizer/infrastructure/monitoring/transaction_monitor.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int SAMPLES = 300;
constexpr int CALLBACK_SAMPLES = 30;
const std::string PREFIX = "qvbench" + std::to_string(::getpid()) + "_";

// Hands one time stamp at a time from another thread to the measuring one.
class Stamps {
 public:
  void stamp() {
    const auto now = Clock::now();
    const std::lock_guard lock(mutex_);
    last_ = now;
    ++count_;
    changed_.notify_all();
  }
  // The stamp that follows the `seen`-th one.
  Clock::time_point wait_after(std::size_t seen) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 10s, [&] { return count_ > seen; })) throw std::runtime_error("no wake-up");
    return last_;
  }
  std::size_t count() {
    const std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t count_ = 0;
  Clock::time_point last_;
};

class SignalLineStamper : public qs::LogHandler {
 public:
  explicit SignalLineStamper(Stamps& stamps) : stamps_(stamps) {}

 protected:
  void write_record(const qs::LogRecord& record) override {
    if (record.message == "Transaction completion signal received") stamps_.stamp();
  }

 private:
  Stamps& stamps_;
};

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

std::vector<double> monitor_samples;
std::vector<double> bare_samples;
std::vector<double> callback_samples;

// The service's side of a commit: the commit event, opened once as a running service holds it.
class CommitEvent {
 public:
  CommitEvent()
      : semaphore_(sem_open(("/" + PREFIX + std::string(event_signaller::COMMIT_EVENT)).c_str(), 0)) {
    if (semaphore_ == SEM_FAILED) throw std::runtime_error("the commit event is missing");
  }
  ~CommitEvent() { sem_close(semaphore_); }
  CommitEvent(const CommitEvent&) = delete;
  CommitEvent& operator=(const CommitEvent&) = delete;
  void post() { sem_post(semaphore_); }

 private:
  sem_t* semaphore_;
};

// The peer: a thread that waits on a semaphore of its own in sem_clockwait, with the monitor's
// idle time-out, and stamps each wake-up.
class BareWaiter {
 public:
  BareWaiter() : name_("/" + PREFIX + "bare") {
    sem_unlink(name_.c_str());
    semaphore_ = sem_open(name_.c_str(), O_CREAT, 0600, 0);
    if (semaphore_ == SEM_FAILED) throw std::runtime_error("sem_open failed");
    thread_ = std::thread([this] {
      while (!done_) {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += 1;
        if (sem_clockwait(semaphore_, CLOCK_MONOTONIC, &deadline) == 0) wakes.stamp();
      }
    });
  }
  ~BareWaiter() {
    done_ = true;
    sem_post(semaphore_);
    thread_.join();
    sem_close(semaphore_);
    sem_unlink(name_.c_str());
  }
  BareWaiter(const BareWaiter&) = delete;
  BareWaiter& operator=(const BareWaiter&) = delete;
  void post() { sem_post(semaphore_); }

  Stamps wakes;

 private:
  std::string name_;
  sem_t* semaphore_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Seconds from a post to the stamp that follows it.
template <class Post>
double post_to_stamp(Stamps& stamps, Post post) {
  std::this_thread::sleep_for(2ms);  // the same pause before every sample of either side
  const std::size_t seen = stamps.count();
  const auto posted = Clock::now();
  post();
  return std::chrono::duration<double>(stamps.wait_after(seen) - posted).count();
}

// The two sides sample by turns, so that both see the same load of a shared machine.
void BM_CommitToMonitorSignalLineBesideBareWakeUp(benchmark::State& state) {
  event_signaller::start(PREFIX);
  {
    CommitEvent commit;
    Stamps lines;
    auto stamper = std::make_shared<SignalLineStamper>(lines);
    qs::Logger& logger = qs::get_logger("quarvel_visualizer.infrastructure.monitoring.transaction_monitor");
    logger.set_level(qs::LogLevel::DEBUG);
    logger.add_handler(stamper);
    BareWaiter bare;
    qi::TransactionMonitor monitor(std::make_shared<qi::PosixNamedEvents>(PREFIX));
    monitor.start_monitoring([] {});
    for (auto _ : state) {
      const double monitor_seconds = post_to_stamp(lines, [&] { commit.post(); });
      bare_samples.push_back(post_to_stamp(bare.wakes, [&] { bare.post(); }));
      monitor_samples.push_back(monitor_seconds);
      state.SetIterationTime(monitor_seconds);
    }
    monitor.cleanup();
    logger.remove_handler(stamper);
    state.counters["bare_median_us"] = 1e6 * median(bare_samples);
  }
  event_signaller::stop(PREFIX);
}
BENCHMARK(BM_CommitToMonitorSignalLineBesideBareWakeUp)
    ->UseManualTime()
    ->Iterations(SAMPLES)
    ->Unit(benchmark::kMicrosecond);

// Commit to callback, less the quiet period: what the monitor adds to the wait it must make.
void BM_CommitToCallbackPastTheQuietPeriod(benchmark::State& state) {
  event_signaller::start(PREFIX);
  Stamps callbacks;
  {
    qi::TransactionMonitor monitor(std::make_shared<qi::PosixNamedEvents>(PREFIX));
    monitor.start_monitoring([&] { callbacks.stamp(); });
    for (auto _ : state) {
      const std::size_t seen = callbacks.count();
      const auto posted = Clock::now();
      event_signaller::commit(PREFIX);
      const double seconds = std::chrono::duration<double>(callbacks.wait_after(seen) - posted).count() -
                             qi::TransactionMonitor::DEBOUNCE_SECONDS;
      callback_samples.push_back(seconds);
      state.SetIterationTime(seconds);
    }
    monitor.cleanup();
  }
  event_signaller::stop(PREFIX);
}
BENCHMARK(BM_CommitToCallbackPastTheQuietPeriod)
    ->UseManualTime()
    ->Iterations(CALLBACK_SAMPLES)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!monitor_samples.empty() && !bare_samples.empty()) {
    const double monitor = median(monitor_samples);
    const double bare = median(bare_samples);
    std::printf("median over %zu samples: commit to the monitor's signal line %.1f us, post to a bare sem_clockwait "
                "%.1f us, ratio %.2f (goal at most 1.5)\n",
                monitor_samples.size(), 1e6 * monitor, 1e6 * bare, monitor / bare);
  }
  if (!callback_samples.empty()) {
    std::printf("median over %zu samples: commit to callback less the 0.5 s quiet period %.1f ms\n",
                callback_samples.size(), 1e3 * median(callback_samples));
  }
  return 0;
}
