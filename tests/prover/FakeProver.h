// A scripted prover installed under a temporary tool root: it logs every
// line it reads and answers by shell patterns on the line.
#ifndef ZORVA_TEST_FAKEPROVER_H
#define ZORVA_TEST_FAKEPROVER_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zt {

class FakeProver {
 public:
  // cases: extra arms of a shell case statement on "$line", tried before
  // background pushes (answered ">") and the default "Invalid.".
  explicit FakeProver(const std::string& cases = "", const std::string& start = "printf '>'") {
    char tmpl[] = "/tmp/fakeprover.XXXXXX";
    dir = mkdtemp(tmpl);
    std::string bin = dir + "/theorem-prover/simplify";
    std::string cmd = "mkdir -p " + bin;
    if (std::system(cmd.c_str()) != 0) std::abort();
    log = dir + "/log";
    std::ofstream s(bin + "/Simplify");
    s << "#!/bin/bash\n"
      << "echo \"START $*\" >> '" << log << "'\n"
      << start << "\n"
      << "while IFS= read -r line; do\n"
      << "  printf '%s\\n' \"$line\" >> '" << log << "'\n"
      << "  case \"$line\" in\n"
      << cases << "\n"
      << "    '(BG_PUSH'*) printf '>' ;;\n"
      << "    *) printf 'Invalid.\\n>' ;;\n"
      << "  esac\n"
      << "done\n";
    s.close();
    chmod((bin + "/Simplify").c_str(), 0755);
    setenv("ZORVAROOT", dir.c_str(), 1);
  }
  ~FakeProver() {
    std::string cmd = "rm -rf " + dir;
    if (std::system(cmd.c_str()) != 0) {
    }
  }

  std::vector<std::string> Lines() const {
    std::ifstream in(log);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const auto& l : Lines()) n += l == line;
    return n;
  }

  std::string dir;
  std::string log;
};

}  // namespace zt

#endif
