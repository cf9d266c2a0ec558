// ltl2aut -f FORMULA: prints a Büchi automaton of FORMULA on standard output
// and leaves drawings of the formula, the automaton and its components in
// ltl2aut-parse.dot, ltl2aut-buechi.dot and ltl2aut-scc.dot.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "Ltl2AutCore.h"

namespace {

int Usage(const char* prog) {
  std::cerr << "usage: " << prog << " -f FORMULA\n";
  return 1;
}

// The old file is removed and a new one made rather than truncated: a new
// file never waits for the old one's pending writes, and a link planted
// under the name is not followed.
void WriteFile(const char* name, const std::string& text) {
  unlink(name);
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return;
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  std::string formula;
  bool have = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-f" && i + 1 < argc && !have) {
      formula = argv[++i];
      have = true;
    } else {
      return Usage(argv[0]);
    }
  }
  if (!have) return Usage(argv[0]);

  try {
    ltl2aut::FormulaPool pool;
    int raw = ltl2aut::ParseFormula(formula, pool);
    WriteFile("ltl2aut-parse.dot", ltl2aut::ParseTreeDot(pool, raw));
    ltl2aut::Automaton aut = ltl2aut::Translate(pool, pool.Nnf(raw));
    WriteFile("ltl2aut-buechi.dot", ltl2aut::AutomatonDot(aut));
    WriteFile("ltl2aut-scc.dot", ltl2aut::SccDot(aut));
    std::string text = ltl2aut::WriteExchange(aut);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      std::cerr << argv[0] << ": cannot write the automaton\n";
      return 1;
    }
  } catch (const ltl2aut::ParseError& e) {
    std::cerr << argv[0] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
