/*
 * Learns a finite automaton from a teacher by Angluin's method, using a table of membership
 * answers. Each row is a string of 0 and 1 with one character per column; rowS holds the access
 * words and rowSA their one-action extensions. The constructor fills the table and closes it,
 * GetCandidate turns it into a DFA, and LearnCE adds the prefixes of a counterexample and closes
 * it again, after which a new candidate can be asked for. Building a candidate requires a closed
 * and consistent table, so every change to the rows must be followed by ComputeConsistentClosure.
 */
#include "AngluinLearn.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <list>

#include "ExitHandler.h"
#include "Util.h"

namespace zorva {

namespace {

// Stands for the empty word in row keys, columns and the alphabet, so code that joins words has to
// treat it specially.
const char kEps[] = "epsilon";

void Say(const std::string& line) { Util::Message(0, line + "\n"); }

// u followed by v, where "epsilon" is the empty word.
std::string Extend(const std::string& u, const std::string& v) {
  // Keeps the marker out of longer words: "epsilon" and "a" give "a", and "a" and "b" give "a b".
  if (u == kEps) return v;
  if (v == kEps) return u;
  return u + " " + v;
}

// The text after the last blank, and the text before it ("epsilon" when
// there is no blank).
std::string LastAction(const std::string& w) {
  // Actions are separated by single blanks, so for "a b c" this gives "c" and Front gives "a b".
  std::string::size_type b = w.rfind(' ');
  return b == std::string::npos ? w : w.substr(b + 1);
}
std::string Front(const std::string& w) {
  std::string::size_type b = w.rfind(' ');
  return b == std::string::npos ? std::string(kEps) : w.substr(0, b);
}

// The first '?' becomes '!'; without one, the first '!' becomes '?'.
std::string Mirror(std::string a) {
  std::string::size_type q = a.find('?');
  if (q != std::string::npos) {
    a[q] = '!';
    return a;
  }
  std::string::size_type e = a.find('!');
  if (e != std::string::npos) a[e] = '?';
  return a;
}

}  // namespace

AngluinLearn::AngluinLearn(FA* start, MATeacher* t)
    : teacher(t), candidate(nullptr), startFA(start), teacherMode(t->mode) {
  teacher->GetSigma(Sigma);
  // In mode 1 the learner works on the mirrored alphabet, where "x?m" becomes "x!m". A second set
  // is filled because the elements of a set cannot be changed in place.
  if (teacherMode == 1) {
    std::set<std::string> mirrored;
    for (const std::string& a : Sigma) mirrored.insert(Mirror(a));
    Sigma.swap(mirrored);
  }
  // The epsilon column must be the first: ComputeCandidate reads acceptance from character 0 of a
  // row.
  cols.push_back(kEps);
  // The empty word is entered as not accepted without asking the teacher. Since rowS is then no
  // longer empty, AddRowByMembershipQuery leaves this row alone.
  rowS[kEps] = "0";
  if (startFA == nullptr) {
    for (const std::string& a : Sigma)
      if (a != kEps) AddRowByMembershipQuery(rowSA, a);
    ComputeConsistentClosure();
    return;
  }
  std::set<std::string> access;
  startFA->getAccessSeq(access);
  for (const std::string& s : access) {
    // The closure at the end of each round can move words into rowS, so an access word may already
    // be there when its turn comes.
    if (rowS.count(s)) continue;
    Say("accessString: $" + s + "$");
    AddRowByMembershipQuery(rowS, s);
    for (const std::string& a : Sigma)
      if (s != kEps && a != kEps) AddRowByMembershipQuery(rowSA, s + " " + a);
    ComputeConsistentClosure();
  }
}

AngluinLearn::~AngluinLearn() { delete candidate; }

// Asks one question per column and stores the answers in column order, replacing any row that s
// already had in rows.
void AngluinLearn::AddRowByMembershipQuery(std::map<std::string, std::string>& rows,
                                           std::string s) {
  if (s == kEps && !rowS.empty()) return;
  std::string row;
  for (const std::string& c : cols) {
    if (s == kEps && c == kEps) {
      row += '1';
      continue;
    }
    path w = Extend(s, c);
    row += teacher->CheckIfUnknownAccepts(w) ? '1' : '0';
  }
  rows[s] = row;
}

void AngluinLearn::AddColByMembershipQuery(std::string distinguish) {
  using std::find;
  Say("\n*******distinguish is " + distinguish);
  ZORVA_ASSERT(find(cols.begin(),cols.end(),distinguish) == cols.end());
  // The column is added before the rows grow, and rows of both maps are extended, so that each row
  // keeps one character per column. Comparing rows as strings depends on this.
  cols.push_back(distinguish);
  for (auto* rows : {&rowS, &rowSA})
    for (auto& entry : *rows) {
      path w = entry.first + " " + distinguish;
      entry.second += teacher->CheckIfUnknownAccepts(w) ? '1' : '0';
    }
}

bool AngluinLearn::CheckClosedChange() {
  Say("beginClosedChange:");
  std::list<std::string> moved;
  bool changed = false;
  // Entries added behind the current one are visited in the same walk.
  for (auto it = rowSA.begin(); it != rowSA.end(); ++it) {
    // Copies are taken because the loop below adds to rowSA.
    const std::string key = it->first, row = it->second;
    bool known = false;
    for (const auto& s : rowS)
      if (s.second == row) {
        known = true;
        break;
      }
    if (known) continue;
    Say("checkClosedChange:rowS[" + key + "] = " + row + " does not exist");
    // A row unknown to rowS is a new state, so its word becomes an access word and needs its own
    // extensions. These sort after the word itself, so the walk still reaches them; inserting into
    // a std::map leaves the iterator valid.
    rowS[key] = row;
    moved.push_front(key);
    for (const std::string& a : Sigma) {
      if (a == kEps) continue;
      AddRowByMembershipQuery(rowSA, key + " " + a);
      changed = true;
    }
  }
  // Erasing waits until the walk is over, because removing the current entry would invalidate its
  // iterator.
  for (const std::string& k : moved) rowSA.erase(k);
  Say("endClosedChange:");
  return changed;
}

// Returns 0 when nothing had to be repaired, 1 after adding a column, and 2 after correcting two
// cells without a new column. A nonzero result does not mean that the table is consistent now, so
// the caller repeats the call until it gets 0.
int AngluinLearn::CheckConsistencyChange() {
  Say("begin:checkConsistencyChange");
  int result = 0;
  for (;;) {
    bool consistent = true;
    std::string::size_type colPos = std::string::npos;
    std::string a, s1, s2;
    // Two extensions keyed uKey and vKey on action a whose fronts s1 and
    // s2 have equal rows: a column where the extensions differ, re-asked.
    auto repair = [&](const std::string& uKey, std::string& rowU, const std::string& vKey,
                      std::string& rowV) {
      Say("s1=" + s1);
      Say("s2=" + s2 + "\n differ on " + a);
      Say("before addCol: rowSA are " + rowU + " " + rowV);
      // Without a break, the last differing column wins: rows 101 and 110 give colPos 2.
      for (std::string::size_type i = 0; i < rowU.size() && i < rowV.size(); ++i)
        if (rowU[i] != rowV[i]) colPos = i;
      using std::string;
      ZORVA_ASSERT(colPos!=string::npos);
      consistent = false;
      result = 1;
      path wu = uKey + " " + cols[colPos];
      path wv = vKey + " " + cols[colPos];
      // Both questions are asked, whatever the first answer.
      bool au = teacher->CheckIfUnknownAccepts(wu);
      bool av = teacher->CheckIfUnknownAccepts(wv);
      // If the teacher now accepts both words, the difference is gone: both cells become 1 and no
      // column is needed. Otherwise the loop goes on to add one.
      if (au && av) {
        rowU[colPos] = '1';
        rowV[colPos] = '1';
        result = 2;
        consistent = true;
      }
    };
    for (auto u = rowSA.begin(); u != rowSA.end(); ++u) {
      auto v = rowSA.begin();
      for (; v != rowSA.end(); ++v) {
        if (v == u || u->second == v->second) continue;
        if (LastAction(u->first) != LastAction(v->first)) continue;
        a = LastAction(u->first);
        s1 = Front(u->first);
        s2 = Front(v->first);
        // Fronts are expected to be keys of rowS, since operator[] would insert an empty row for a
        // missing one.
        if (rowS[s1] == rowS[s2]) break;
      }
      if (v != rowSA.end()) repair(u->first, u->second, v->first, v->second);
      // After a repair, result stays nonzero and later rounds look at a single u before returning.
      // The full check is left to the next call.
      if (!consistent || result != 0) break;
    }
    // The pairs above miss successors that have moved to rowS, and the
    // successors of the initial row's own actions. Equal access rows
    // become one state of the candidate, so their successors, looked up
    // as the candidate's transitions are, must have equal rows too.
    if (consistent && result == 0) {
      auto successorRow = [this](const std::string& t) -> std::string* {
        auto in = rowSA.find(t);
        if (in != rowSA.end()) return &in->second;
        in = rowS.find(t);
        return in == rowS.end() ? nullptr : &in->second;
      };
      for (auto p = rowS.begin(); p != rowS.end() && consistent && result == 0; ++p)
        for (auto q = std::next(p); q != rowS.end() && consistent && result == 0; ++q) {
          if (p->second != q->second) continue;
          for (const std::string& act : Sigma) {
            if (act == kEps) continue;
            const std::string uKey = Extend(p->first, act), vKey = Extend(q->first, act);
            std::string* rowU = successorRow(uKey);
            std::string* rowV = successorRow(vKey);
            // A successor that is in neither map has no row to compare, so that action is passed
            // over.
            if (rowU == nullptr || rowV == nullptr || *rowU == *rowV) continue;
            a = act;
            s1 = p->first;
            s2 = q->first;
            repair(uKey, *rowU, vKey, *rowV);
            break;
          }
        }
    }
    if (consistent) {
      Say("end:checkConsistencyChange");
      return result;
    }
    ZORVA_ASSERT(!a.empty());
    Say("heloo: a=" + a + ", cols[colPos]=" + cols[colPos]);
    // Puts the action in front of the column where the successors differ. If s1 and s2 have equal
    // rows but "s1 a" and "s2 a" differ at column "b", the new column is "a b", which asks about
    // that difference from s1 and s2 themselves.
    std::string column = cols[colPos] == kEps ? a : a + " " + cols[colPos];
    Say("before addCol: rowS are " + rowS[s1] + " " + rowS[s2]);
    AddColByMembershipQuery(column);
    Say("after addCol: cols are " + rowS[s1] + " " + rowS[s2]);
  }
}

// The two repairs can undo each other: a new column may split rows that were equal, and a new
// access word may bring an inconsistency. The outer loop therefore runs until a full pass changes
// nothing.
void AngluinLearn::ComputeConsistentClosure() {
  Say("start:computeConsistentClosure");
  bool changed = true;
  while (changed) {
    changed = false;
    while (CheckConsistencyChange() != 0) changed = true;
    while (CheckClosedChange()) changed = true;
  }
  Say("end:computeConsistentClosure");
}

void AngluinLearn::GetPrefixes(const std::string& ce, std::set<std::string>& out) {
  out.insert(ce);
  // For "a b c" this adds "a b" and then "a"; the empty word is not added. The test for b == 0
  // stops the search, as b - 1 would wrap around and find the same blank again.
  for (std::string::size_type b = ce.rfind(' '); b != std::string::npos;
       b = b == 0 ? std::string::npos : ce.rfind(' ', b - 1))
    out.insert(ce.substr(0, b));
}

void AngluinLearn::LearnCE(std::string ce) {
  std::set<std::string> prefixes;
  GetPrefixes(ce, prefixes);
  bool fresh = false;
  for (const std::string& p : prefixes) {
    Say("prefix: " + p);
    if (rowS.count(p)) continue;
    AddRowByMembershipQuery(rowS, p);
    // Every prefix becomes an access word, so its extensions are needed as well for the
    // candidate's transitions.
    for (const std::string& a : Sigma)
      if (p != kEps) AddRowByMembershipQuery(rowSA, a == kEps ? p : p + " " + a);
    fresh = true;
  }
  // A counterexample whose prefixes are all access words already adds nothing to the table and
  // could not change the candidate, so it is treated as an error.
  if (!fresh) {
    std::fflush(stdout);
    std::fputs(" error in learnCE: wrong CE\n", stderr);
    FatalExit();
  }
  ComputeConsistentClosure();
  Say("end learnCE");
}

void AngluinLearn::ComputeCandidate() {
  // Both checks repair what they find, so they are run here only to confirm that nothing is left
  // to do.
  if (CheckClosedChange()) ZORVA_UNREACHABLE("the table is not closed");
  if (CheckConsistencyChange() != 0) ZORVA_UNREACHABLE("the table is not consistent");
  PrintTable();
  Say("begin:computingCandidate");
  delete candidate;
  candidate = new DFA();
  candidate->alphabet() = Sigma;
  // Access words with the same row share one state. Rows 10, 01 and 10 give two states, the first
  // of them final because its epsilon column holds 1.
  std::map<std::string, state> stateOf;
  for (const auto& entry : rowS) {
    const std::string& row = entry.second;
    if (!stateOf.count(row)) stateOf[row] = candidate->addState("");
    if (!row.empty() && row[0] == '1') candidate->finalStates().insert(stateOf[row]);
  }
  candidate->addInitState(stateOf[rowS[kEps]]);
  for (const auto& entry : rowS) {
    for (const std::string& a : Sigma) {
      if (a == kEps) continue;
      std::string t = entry.first == kEps ? a : entry.first + " " + a;
      auto target = rowSA.find(t);
      // Successors that were promoted to access words are no longer in rowSA, so rowS is searched
      // next. If neither has the word, the transition is reported and left out.
      if (target == rowSA.end()) {
        target = rowS.find(t);
        if (target == rowS.end()) {
          std::fputs((t + " not found in rowS or rowSA\n").c_str(), stdout);
          continue;
        }
      }
      // A closed table has every row of rowSA in rowS.
      auto to = stateOf.find(target->second);
      ZORVA_ASSERT(to != stateOf.end());
      candidate->new_trans(stateOf[entry.second], to->second, a);
    }
  }
  Say("New candidate is");
  candidate->show(0);
  Say("End:computingCandidate");
}

// The learner keeps ownership: the pointer is valid until the next call or until the learner is
// destroyed, and the caller must not delete it.
DFA* AngluinLearn::GetCandidate() {
  ComputeCandidate();
  return candidate;
}

void AngluinLearn::PrintTable() {
  Say(std::string(33, '*'));
  std::string header;
  for (const std::string& c : cols) header += "   " + c;
  std::fputs((header + "\n").c_str(), stdout);
  for (const auto& e : rowS) Say(e.first + "    :" + e.second);
  Say("");
  Say(std::string(25, '-'));
  for (const auto& e : rowSA) Say(e.first + "    :" + e.second);
  Say(std::string(33, '*'));
}

}  // namespace zorva
