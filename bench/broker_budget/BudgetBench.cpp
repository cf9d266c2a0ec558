// Update cycles of the subscription updater with ordinary subscriptions,
// then with 150 attempts of the widest disjunction that the language admits
// (16 disjuncts (a_k = 1 $and$ b_k = 1) over distinct names), refused by the
// node budget. Yardsticks from the same run: the cycle without the attempts,
// and a few attempts with the budget lifted. Prints the time of the cycle
// that takes the queue, of the next one (which reloads the store), and the
// process's peak resident memory after each stage.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PelkoDatabase.h"
#include "PelkoParams.h"
#include "PelkoSubUpdater.h"
#include "PelkoSubscription.h"

using namespace pelko;

namespace {

std::string Disjuncts(int k, int salt) {
  std::string q;
  for (int i = 1; i <= k; ++i) {
    if (i > 1) q += " $or$ ";
    q += "(a" + std::to_string(salt) + "_" + std::to_string(i) + " = 1 $and$ b" +
         std::to_string(salt) + "_" + std::to_string(i) + " = 1)";
  }
  return q;
}

std::vector<std::string> Ordinary(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    switch (i % 3) {
      case 0: out.push_back("x = " + std::to_string(i)); break;
      case 1: out.push_back("(y > " + std::to_string(i % 50) + " $and$ z = 'v" +
                            std::to_string(i % 7) + "') $or$ w < 3"); break;
      default: out.push_back("x = " + std::to_string(i % 100) + " $and$ $not$ y = 2"); break;
    }
  }
  return out;
}

double PeakMiB() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;
}

struct Stage {
  double queueCycle = 0;
  double storeCycle = 0;
  double peak = 0;
  size_t stored = 0;
};

// Two cycles over a fresh store: the first takes the queued texts, the
// second reloads what the first stored.
Stage RunStage(const std::vector<std::string>& texts, int budget) {
  std::string dir = std::filesystem::temp_directory_path().string() + "/pelko-budget-bench-" +
                    std::to_string(getpid());
  std::filesystem::create_directories(dir);
  PelkoParams params;
  params.SetCurrSubFile(dir + "/store");
  params.SetMaxDiagramNodes(budget);
  PelkoDatabase database(params);
  PelkoSubUpdater updater(&database);
  for (size_t i = 0; i < texts.size(); ++i) {
    PelkoSubscription* sub = new PelkoSubscription();
    sub->SetSub(texts[i]);
    if (!sub->Parse()) {
      fprintf(stderr, "does not parse: %s\n", texts[i].c_str());
      _exit(1);
    }
    sub->SetId("s" + std::to_string(i));
    sub->SetNotifyIPAddress("127.0.0.1");
    sub->SetNotifyPort(5000);
    sub->SetExpiryTime(4000000000u);
    database.InsertSub(sub);
  }
  Stage st;
  // The broker's progress lines of refused subscriptions are not figures.
  fflush(stdout);
  FILE* saved = fdopen(dup(fileno(stdout)), "w");
  if (freopen("/dev/null", "w", stdout) == nullptr) _exit(1);
  auto t0 = std::chrono::steady_clock::now();
  updater.UpdateSubscriptions((unsigned)texts.size(), 0);
  auto t1 = std::chrono::steady_clock::now();
  updater.UpdateSubscriptions(0, 0);
  auto t2 = std::chrono::steady_clock::now();
  fflush(stdout);
  dup2(fileno(saved), fileno(stdout));
  fclose(saved);
  st.queueCycle = std::chrono::duration<double>(t1 - t0).count();
  st.storeCycle = std::chrono::duration<double>(t2 - t1).count();
  st.peak = PeakMiB();
  FILE* in = fopen((dir + "/store-1").c_str(), "r");
  if (in == nullptr) in = fopen((dir + "/store-2").c_str(), "r");
  if (in != nullptr) {
    if (fscanf(in, "%zu", &st.stored) != 1) st.stored = 0;
    fclose(in);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return st;
}

void Print(const char* what, const Stage& s) {
  printf("%-46s queue cycle %8.3f s  store cycle %8.3f s  peak %8.1f MiB  stored %zu\n", what,
         s.queueCycle, s.storeCycle, s.peak, s.stored);
}

}  // namespace

int main() {
  const int ordinary = 3000, attempts = 150, unbounded = 3;
  PelkoParams defaults;
  std::vector<std::string> base = Ordinary(ordinary);
  std::vector<std::string> hostile = base;
  for (int i = 0; i < attempts; ++i) hostile.push_back(Disjuncts(16, i));
  std::vector<std::string> few = base;
  for (int i = 0; i < unbounded; ++i) few.push_back(Disjuncts(16, i));

  printf("%d ordinary subscriptions; attempts: 16 disjuncts (a_k = 1 $and$ b_k = 1)\n", ordinary);
  // Brings the diagram package up, so that no stage pays for it.
  RunStage(base, defaults.GetMaxDiagramNodes());
  Stage yard = RunStage(base, defaults.GetMaxDiagramNodes());
  Print("yardstick: no attempts", yard);
  Stage bounded = RunStage(hostile, defaults.GetMaxDiagramNodes());
  char label[96];
  snprintf(label, sizeof label, "%d attempts, budget %d nodes", attempts,
           defaults.GetMaxDiagramNodes());
  Print(label, bounded);
  Stage lifted = RunStage(few, 1 << 30);
  snprintf(label, sizeof label, "yardstick: %d attempts, budget lifted", unbounded);
  Print(label, lifted);
  printf("per attempt: %.4f s with the budget, %.4f s without it (queue cycle)\n",
         (bounded.queueCycle - yard.queueCycle) / attempts,
         (lifted.queueCycle - yard.queueCycle) / unbounded);
  return 0;
}
