// End-to-end figures of the broker over loopback: update-cycle time, and
// publish-to-delivery latency and throughput, for 1k, 10k and 100k live
// subscriptions with notification on. Each figure is printed beside its
// yardstick.
//
// Usage: bench_broker_delivery [count...]   (default 1000 10000 100000)
// The broker binary is taken from $ZORVA_BUILD, else from the build tree.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "delivery_support.h"

using namespace delivery;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Subscription i: sym = 'S<i mod 1000>' and qty = <i div 1000>, so every
// (sym, qty) publication matches exactly one subscription.
std::string Query(int i) {
  return "sym = 'S" + std::to_string(i % 1000) + "' $and$ qty = " + std::to_string(i / 1000);
}

std::string Pub(int i, int n) {
  const int k = i % n;
  return "sym 'S" + std::to_string(k % 1000) + "' qty " + std::to_string(k / 1000);
}

const int LISTENERS = 4;

// Subscription i notifies listener i mod LISTENERS.
void WriteStore(const std::string& path, int n, const std::vector<int>& ports) {
  FILE* out = fopen(path.c_str(), "w");
  fprintf(out, "%d\n", n);
  for (int i = 0; i < n; i++) {
    const std::string q = Query(i), id = "b" + std::to_string(i);
    fprintf(out, "%d\n%s\n%d\n%s\n9\n127.0.0.1\n%hd\n4000000000\n", (int)q.size(), q.c_str(),
            (int)id.size(), id.c_str(), (short)ports[(size_t)i % ports.size()]);
  }
  fclose(out);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t k = (size_t)(p * (v.size() - 1) + 0.5);
  return v[std::min(k, v.size() - 1)];
}

bool Run(int n) {
  const std::string dir = MakeTempDir();
  std::vector<std::unique_ptr<Listener>> listeners;
  std::vector<int> ports;
  for (int l = 0; l < LISTENERS; l++) {
    listeners.emplace_back(new Listener());
    ports.push_back(listeners.back()->Port());
  }
  WriteStore(dir + "/store-1", n, ports);
  Broker broker;
  if (!broker.Start({"--port", "0", "--notify", "true", "--subUpdateInterval", "1",
                     "--currSubFile", dir + "/store", "--maxNotQLen", "10000"},
                    dir) ||
      !broker.WaitFor("subscription updater started ...", 1, 30000)) {
    fprintf(stderr, "broker did not start\n");
    return false;
  }
  const Clock::time_point loadStart = Clock::now();
  if (!broker.WaitFor("subscription database initialised ...", 1, 120000)) {
    fprintf(stderr, "first cycle did not complete\n%s\n", broker.Output().c_str());
    return false;
  }
  const double loadMs = Ms(Clock::now() - loadStart);
  const int port = broker.Port();

  // Steady-state cycles with n live subscriptions.
  std::vector<double> cycles;
  for (int c = 1; c <= 5; c++) {
    if (!broker.WaitFor("beginning subscription update ...", c, 120000)) return false;
    const Clock::time_point t = Clock::now();
    if (!broker.WaitFor("subscription update completed ...", c, 120000)) return false;
    cycles.push_back(Ms(Clock::now() - t));
  }

  Client client;
  if (!client.Open(port)) return false;
  for (int p : ports) {
    if (client.Connect("127.0.0.1", p) != 10027) {
      fprintf(stderr, "cannot connect the listener\n");
      return false;
    }
  }
  // Latency: one publication at a time, from sending it to its delivery.
  const int SAMPLES = 2000;
  std::vector<double> lat;
  for (int i = 0; i < SAMPLES; i++) {
    Listener& target = *listeners[(size_t)((i * 7919) % n % LISTENERS)];
    const size_t before = target.Count();
    const Clock::time_point t = Clock::now();
    if (!client.Publish(Pub(i * 7919, n)) || !target.WaitCount(before + 1, 10000)) {
      fprintf(stderr, "delivery %d missing\n", i);
      return false;
    }
    lat.push_back(Ms(target.Deliveries()[before].at - t));
  }

  // Throughput: several publishers at once; time until the last delivery.
  const int PUBLISHERS = 4, EACH = 5000;
  size_t base = 0;
  for (auto& l : listeners) base += l->Count();
  std::atomic<int> failures{0};
  const Clock::time_point t0 = Clock::now();
  std::vector<std::thread> threads;
  for (int p = 0; p < PUBLISHERS; p++) {
    threads.emplace_back([&, p] {
      Client c;
      if (!c.Open(port)) {
        failures++;
        return;
      }
      for (int i = 0; i < EACH; i++)
        if (!c.Publish(Pub(p * EACH + i, n))) failures++;
      c.Quit();
    });
  }
  for (auto& t : threads) t.join();
  const Clock::time_point waitEnd = Clock::now() + std::chrono::seconds(120);
  size_t total = 0;
  while (Clock::now() < waitEnd) {
    total = 0;
    for (auto& l : listeners) total += l->Count();
    if (total >= base + PUBLISHERS * EACH) break;
    usleep(1000);
  }
  const bool all = total == base + PUBLISHERS * EACH;
  const double secs = Ms(Clock::now() - t0) / 1000.0;

  printf("subscriptions %6d | first cycle (load store) %8.1f ms | update cycle median %8.1f ms"
         "  max %8.1f ms (of %d) | yardstick: cycle <= 2000 ms at 100k\n",
         n, loadMs, Percentile(cycles, 0.5), *std::max_element(cycles.begin(), cycles.end()),
         (int)cycles.size());
  printf("subscriptions %6d | delivery latency p50 %6.3f ms  p99 %6.3f ms"
         " | yardstick: p99 < 10 ms at 10k\n",
         n, Percentile(lat, 0.5), Percentile(lat, 0.99));
  printf("subscriptions %6d | throughput %8.0f deliveries/s (%d publishers, %d listeners,"
         " %d publications%s)\n",
         n, (PUBLISHERS * EACH) / secs, PUBLISHERS, LISTENERS, PUBLISHERS * EACH,
         all && failures == 0 ? "" : ", SOME LOST");
  fflush(stdout);
  broker.Stop();
  RemoveDir(dir);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {1000, 10000, 100000};
  if (argc > 1) {
    sizes.clear();
    for (int i = 1; i < argc; i++) sizes.push_back(atoi(argv[i]));
  }
  bool ok = true;
  for (int n : sizes) ok = Run(n) && ok;
  return ok ? 0 : 1;
}
