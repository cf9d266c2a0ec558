/*
 * Decides whether a composition of FSP processes can reach ERROR, and cuts a program's output into
 * the rounds that carry such text. Parse runs a recursive-descent parser over a lexer with one
 * token of lookahead; Check lets a builder number all states in one graph, picks the instances to
 * compose and searches their joint states breadth-first. Bad syntax is thrown from Parse and
 * unresolved names from Check, both as ParseError. RoundReader stands apart: it sees single lines
 * and keeps the open round between calls.
 */
#include "Fsp.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace ltsa {

ParseError::ParseError(int l, const std::string& what)
    : std::runtime_error("line " + std::to_string(l) + ": " + what), line(l) {}

namespace {

const char* const kStop = "STOP";
const char* const kError = "ERROR";

// A '-' belongs to a name unless '>' follows, so "a-b" is one name while "a->b" splits into "a",
// "->" and "b".
bool NameChar(const std::string& s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (std::isalnum(c) || c == '_') return true;
  return c == '-' && !(i + 1 < s.size() && s[i + 1] == '>');
}

struct Token {
  enum Kind { kName, kPunct, kEnd } kind = kEnd;
  std::string text;
  int line = 1;
};

class Lexer {
 public:
  explicit Lexer(const std::string& s) : s_(s) { Advance(); }
  const Token& Peek() const { return tok_; }
  Token Take() {
    Token t = tok_;
    Advance();
    return t;
  }

 private:
  void SkipBlank() {
    for (;;) {
      while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) {
        if (s_[pos_] == '\n') ++line_;
        ++pos_;
      }
      if (s_.compare(pos_, 2, "//") == 0) {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (s_.compare(pos_, 2, "/*") == 0) {
        std::size_t end = s_.find("*/", pos_ + 2);
        if (end == std::string::npos) throw ParseError(line_, "unterminated comment");
        // pos_ jumps over the comment, so its newlines are counted here; otherwise later tokens
        // would carry too small a line number.
        line_ += static_cast<int>(std::count(s_.begin() + static_cast<long>(pos_),
                                             s_.begin() + static_cast<long>(end), '\n'));
        pos_ = end + 2;
      } else {
        return;
      }
    }
  }
  void Advance() {
    SkipBlank();
    tok_ = Token();
    tok_.line = line_;
    if (pos_ >= s_.size()) return;
    if (NameChar(s_, pos_)) {
      std::size_t b = pos_;
      while (pos_ < s_.size() && NameChar(s_, pos_)) ++pos_;
      tok_.kind = Token::kName;
      tok_.text = s_.substr(b, pos_ - b);
      return;
    }
    tok_.kind = Token::kPunct;
    // Two-character marks are tried first, or "||" would come out as two '|' tokens.
    for (const char* two : {"->", "||"}) {
      if (s_.compare(pos_, 2, two) == 0) {
        tok_.text = two;
        pos_ += 2;
        return;
      }
    }
    char c = s_[pos_];
    if (std::string("=()|,.+{}").find(c) == std::string::npos)
      throw ParseError(line_, std::string("unexpected character '") + c + "'");
    tok_.text = std::string(1, c);
    ++pos_;
  }

  // Held by reference, so the text must outlive the lexer.
  const std::string& s_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Token tok_;
};

class Parser {
 public:
  explicit Parser(const std::string& s) : lx_(s) {}

  Text Run() {
    Text t;
    while (lx_.Peek().kind != Token::kEnd) {
      if (Is("||")) {
        t.composites.push_back(ParseComposite());
      } else {
        t.defs.push_back(ParseDefinition());
      }
    }
    return t;
  }

 private:
  bool Is(const char* p) const {
    return lx_.Peek().kind == Token::kPunct && lx_.Peek().text == p;
  }
  bool Accept(const char* p) {
    if (!Is(p)) return false;
    lx_.Take();
    return true;
  }
  [[noreturn]] void Fail(const std::string& what) {
    const Token& t = lx_.Peek();
    std::string got = t.kind == Token::kEnd ? "end of text" : "'" + t.text + "'";
    throw ParseError(t.line, what + ", found " + got);
  }
  void Expect(const char* p) {
    if (!Accept(p)) Fail(std::string("expected '") + p + "'");
  }
  std::string Name(const char* what) {
    if (lx_.Peek().kind != Token::kName) Fail(std::string("expected ") + what);
    return lx_.Take().text;
  }

  Composite ParseComposite() {
    Composite c;
    c.line = lx_.Take().line;
    c.name = Name("composite name");
    Expect("=");
    Expect("(");
    do {
      c.parts.push_back(Name("process name"));
    } while (Accept("||"));
    Expect(")");
    Expect(".");
    return c;
  }

  Definition ParseDefinition() {
    Definition d;
    if (lx_.Peek().kind == Token::kName && lx_.Peek().text == "property") {
      lx_.Take();
      d.property = true;
    }
    std::set<std::string> names;
    for (;;) {
      LocalProc p = ParseLocal();
      if (!names.insert(p.name).second) throw ParseError(p.line, "process " + p.name + " defined twice");
      d.locals.push_back(std::move(p));
      if (!Accept(",")) break;
      // A comma before the alphabet or the end is tolerated.
      if (Is("+") || Is(".")) break;
    }
    if (Accept("+")) {
      Expect("{");
      // Testing for '}' before each name allows an empty set and a trailing comma, as in "{a,
      // b,}".
      while (!Is("}")) {
        d.extension.push_back(Name("action name"));
        if (!Accept(",")) break;
      }
      Expect("}");
    }
    Expect(".");
    return d;
  }

  // Sets alias or fills choices, not both. With neither, as for "( )", the process is a state that
  // offers no action.
  LocalProc ParseLocal() {
    LocalProc p;
    p.line = lx_.Peek().line;
    p.name = Name("process name");
    if (p.name == kStop || p.name == kError) throw ParseError(p.line, "cannot define " + p.name);
    Expect("=");
    if (!Accept("(")) {
      p.alias = Name("process name");
      return p;
    }
    // "( )" and "( P )" stand for a process of their own; otherwise choices
    // separated by '|', with a '|' before ')' tolerated.
    while (!Is(")")) {
      Choice c;
      c.line = lx_.Peek().line;
      std::string first = Name("action or process name");
      if (Is(")") && p.choices.empty()) {
        p.alias = first;
        break;
      }
      c.actions.push_back(first);
      Expect("->");
      c.target = Name("action or process name");
      // Each further arrow shows that the last target was an action after all. For "a -> b -> P"
      // the target is first b; the second arrow moves b to actions and makes P the target.
      while (Accept("->")) {
        c.actions.push_back(c.target);
        c.target = Name("action or process name");
      }
      p.choices.push_back(std::move(c));
      if (!Accept("|")) break;
    }
    Expect(")");
    return p;
  }

  Lexer lx_;
};

// Both are negative so that they cannot clash with state numbers, which index Graph::out from 0; a
// test for >= 0 tells real states apart.
constexpr int kErrorId = -1;
constexpr int kStopId = -2;

// Primitive states of every definition, with labelled edges.
struct Graph {
  struct Edge {
    int action;
    int target;
  };
  std::vector<std::vector<Edge>> out;
  std::vector<int> defOf;
  std::vector<std::string> actions;
  std::map<std::string, int> actionIds;

  int Action(const std::string& a) {
    auto it = actionIds.find(a);
    if (it != actionIds.end()) return it->second;
    actions.push_back(a);
    return actionIds[a] = static_cast<int>(actions.size() - 1);
  }
  int NewState(int def) {
    out.emplace_back();
    defOf.push_back(def);
    return static_cast<int>(out.size() - 1);
  }
};

// Numbers the states of all definitions in one shared Graph. Build must run before Resolve and
// HeadState, which need locals_ and heads_ filled, and the Text must outlive the builder.
class Builder {
 public:
  explicit Builder(const Text& t) : t_(t) {}

  void Build() {
    locals_.resize(t_.defs.size());
    // Every name gets its state before any target is looked up, so a process can refer to one
    // defined later.
    for (std::size_t d = 0; d < t_.defs.size(); ++d) {
      const Definition& def = t_.defs[d];
      for (const LocalProc& p : def.locals) locals_[d][p.name] = g_.NewState(static_cast<int>(d));
      const LocalProc& head = def.locals.front();
      if (!heads_.emplace(head.name, static_cast<int>(d)).second)
        throw ParseError(head.line, "process " + head.name + " defined twice");
    }
    // Action ids follow the first appearance in the text.
    for (std::size_t d = 0; d < t_.defs.size(); ++d) {
      // Check tries actions in id order, so this order decides which of several equally short
      // counterexamples is reported.
      for (const LocalProc& p : t_.defs[d].locals) {
        for (const Choice& c : p.choices)
          for (const std::string& a : c.actions) g_.Action(a);
      }
      for (const std::string& a : t_.defs[d].extension) g_.Action(a);
    }
    for (std::size_t d = 0; d < t_.defs.size(); ++d) {
      int di = static_cast<int>(d);
      for (const LocalProc& p : t_.defs[d].locals) {
        int from = locals_[d].at(p.name);
        if (!p.alias.empty()) continue;  // reached through Resolve
        for (const Choice& c : p.choices) {
          int to = Resolve(di, c.target, c.line);
          int cur = from;
          for (std::size_t i = 0; i < c.actions.size(); ++i) {
            // A chain gets a fresh state between two actions: "a -> b -> P" from state 0 becomes 0
            // -a-> n -b-> P with n new. NewState can reallocate out, so it runs before out is
            // indexed below.
            int next = i + 1 == c.actions.size() ? to : g_.NewState(di);
            g_.out[static_cast<std::size_t>(cur)].push_back({g_.Action(c.actions[i]), next});
            cur = next;
          }
        }
      }
    }
    for (auto& edges : g_.out)
      std::stable_sort(edges.begin(), edges.end(),
                       [](const Graph::Edge& a, const Graph::Edge& b) { return a.action < b.action; });
  }

  // A name seen from definition d: STOP, ERROR, a local process (aliases
  // followed) or another definition.
  int Resolve(int d, const std::string& name, int line) {
    std::set<std::pair<int, std::string>> seen;
    return Follow(d, name, line, seen);
  }

  Graph& graph() { return g_; }
  const std::map<std::string, int>& heads() const { return heads_; }
  // Resolve follows an aliased first process, so the result can also be the negative id of STOP or
  // ERROR.
  int HeadState(int d) {
    const LocalProc& head = t_.defs[static_cast<std::size_t>(d)].locals.front();
    return Resolve(d, head.name, head.line);
  }

 private:
  const LocalProc* Find(int d, const std::string& name) const {
    for (const LocalProc& p : t_.defs[static_cast<std::size_t>(d)].locals)
      if (p.name == name) return &p;
    return nullptr;
  }
  // Follows aliases until a process with a body of its own turns up. Local names hide definitions
  // of the same name, and after a step into another definition that one's locals are searched
  // first. seen holds the pairs already visited: with A = B and B = A the second visit to A throws
  // instead of looping for ever.
  int Follow(int d, std::string name, int line, std::set<std::pair<int, std::string>>& seen) {
    for (;;) {
      if (name == kStop) return kStopId;
      if (name == kError) return kErrorId;
      if (!seen.emplace(d, name).second) throw ParseError(line, "process " + name + " refers to itself");
      auto it = locals_[static_cast<std::size_t>(d)].find(name);
      const LocalProc* p;
      int id;
      if (it != locals_[static_cast<std::size_t>(d)].end()) {
        id = it->second;
        p = Find(d, name);
      } else {
        auto h = heads_.find(name);
        if (h == heads_.end()) throw ParseError(line, "undefined process " + name);
        d = h->second;
        p = &t_.defs[static_cast<std::size_t>(d)].locals.front();
        id = locals_[static_cast<std::size_t>(d)].at(name);
      }
      if (p->alias.empty()) return id;
      name = p->alias;
    }
  }

  const Text& t_;
  Graph g_;
  // One map per definition, from local name to state. Aliased names own a state too, but Follow
  // never returns it.
  std::vector<std::map<std::string, int>> locals_;
  std::map<std::string, int> heads_;
};

// One running copy of a definition. A definition listed twice gives two instances that share graph
// states but have separate places in the joint state.
struct Instance {
  int init;
  bool property;
  std::vector<char> alphabet;  // by action id
};

}  // namespace

Text Parse(const std::string& text) { return Parser(text).Run(); }

// Chooses the instances, works out who takes part in each action, then searches the joint states.
// A joint state where nothing can move is no violation; it merely adds no successors.
Verdict Check(const Text& text, std::size_t maxStates) {
  Builder b(text);
  b.Build();
  Graph& g = b.graph();

  // Instances: the parts of every composite no other composite names, or
  // every definition.
  std::vector<int> defs;
  std::map<std::string, const Composite*> comps;
  for (const Composite& c : text.composites) {
    if (!comps.emplace(c.name, &c).second) throw ParseError(c.line, "composite " + c.name + " defined twice");
  }
  // Composites used as a part elsewhere are expanded inside their users, so they must not be added
  // again on their own.
  std::set<std::string> named;
  for (const Composite& c : text.composites)
    for (const std::string& p : c.parts)
      if (comps.count(p)) named.insert(p);
  std::vector<std::string> stack;
  // Replaces nested composites by their parts and appends definition numbers to out. stack holds
  // only the composites being expanded right now, so using one twice side by side is allowed,
  // while reaching it from within itself throws.
  auto expand = [&](const Composite& c, std::vector<int>& out, auto& self) -> void {
    if (std::find(stack.begin(), stack.end(), c.name) != stack.end())
      throw ParseError(c.line, "composite " + c.name + " contains itself");
    stack.push_back(c.name);
    for (const std::string& p : c.parts) {
      auto ci = comps.find(p);
      if (ci != comps.end()) {
        self(*ci->second, out, self);
        continue;
      }
      auto h = b.heads().find(p);
      if (h == b.heads().end()) throw ParseError(c.line, "undefined process " + p);
      out.push_back(h->second);
    }
    stack.pop_back();
  };
  // Every composite is expanded, so that a cycle is found even where no
  // composite is left outside it.
  for (const Composite& c : text.composites) {
    std::vector<int> parts;
    expand(c, parts, expand);
    if (!named.count(c.name)) defs.insert(defs.end(), parts.begin(), parts.end());
  }
  if (text.composites.empty())
    for (std::size_t d = 0; d < text.defs.size(); ++d) defs.push_back(static_cast<int>(d));

  std::vector<Instance> inst;
  for (int d : defs) {
    Instance in;
    in.init = b.HeadState(d);
    in.property = text.defs[static_cast<std::size_t>(d)].property;
    in.alphabet.assign(g.actions.size(), 0);
    std::set<int> usedDefs{d};
    std::vector<char> seen(g.out.size(), 0);
    std::vector<int> work;
    if (in.init >= 0) work.push_back(in.init);
    while (!work.empty()) {
      int s = work.back();
      work.pop_back();
      if (seen[static_cast<std::size_t>(s)]) continue;
      seen[static_cast<std::size_t>(s)] = 1;
      usedDefs.insert(g.defOf[static_cast<std::size_t>(s)]);
      for (const Graph::Edge& e : g.out[static_cast<std::size_t>(s)])
        if (e.target >= 0) work.push_back(e.target);
    }
    // The alphabet holds every action written in the definitions the
    // process uses, reachable or not, and their extensions.
    for (std::size_t s = 0; s < g.out.size(); ++s)
      if (usedDefs.count(g.defOf[s]))
        for (const Graph::Edge& e : g.out[s]) in.alphabet[static_cast<std::size_t>(e.action)] = 1;
    for (int u : usedDefs)
      for (const std::string& a : text.defs[static_cast<std::size_t>(u)].extension)
        in.alphabet[static_cast<std::size_t>(g.actionIds.at(a))] = 1;
    inst.push_back(std::move(in));
  }

  // The processes that take part in each action. A property only watches:
  // an action of property alphabets alone never happens.
  std::vector<std::vector<std::size_t>> parts(g.actions.size());
  for (std::size_t a = 0; a < g.actions.size(); ++a) {
    bool moved = false;
    for (std::size_t k = 0; k < inst.size(); ++k) {
      if (!inst[k].alphabet[a]) continue;
      parts[a].push_back(k);
      moved = moved || !inst[k].property;
    }
    if (!moved) parts[a].clear();
  }

  // parent and action record how a node was first reached; the root's action is -1, which ends the
  // walk in traceTo.
  struct Node {
    std::vector<int> st;
    std::size_t parent;
    int action;
  };
  // Serves as queue and as store of visited joint states. Nodes are appended in order of distance
  // from the start, so the first error found has a shortest trace.
  std::vector<Node> nodes;
  std::map<std::vector<int>, std::size_t> index;
  Verdict v;
  // The joint state with the error is never stored, so its action comes in as last; the others are
  // collected backwards from node n and then reversed.
  auto traceTo = [&](std::size_t n, int last) {
    std::vector<std::string> t;
    if (last >= 0) t.push_back(g.actions[static_cast<std::size_t>(last)]);
    for (; nodes[n].action >= 0; n = nodes[n].parent)
      t.push_back(g.actions[static_cast<std::size_t>(nodes[n].action)]);
    std::reverse(t.begin(), t.end());
    return t;
  };

  std::vector<int> init;
  for (const Instance& in : inst) init.push_back(in.init);
  nodes.push_back({init, 0, -1});
  index.emplace(init, 0);
  // An instance that starts in ERROR is a violation before any action, so the trace stays empty.
  if (std::find(init.begin(), init.end(), kErrorId) != init.end()) {
    v.kind = Verdict::kViolated;
    v.states = 1;
    return v;
  }

  std::vector<std::vector<int>> opts;
  // nodes grows inside the loop and may be reallocated, so entries are reached by index and the
  // size is read afresh.
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    for (std::size_t a = 0; a < g.actions.size(); ++a) {
      if (parts[a].empty()) continue;
      opts.assign(parts[a].size(), {});
      bool blocked = false;
      for (std::size_t i = 0; i < parts[a].size() && !blocked; ++i) {
        std::size_t k = parts[a][i];
        // A negative value can only be STOP here, as joint states with ERROR are not stored. STOP
        // offers nothing: a plain process in it blocks the action, a property goes to ERROR.
        int s = nodes[n].st[k];
        if (s >= 0)
          for (const Graph::Edge& e : g.out[static_cast<std::size_t>(s)])
            if (e.action == static_cast<int>(a)) opts[i].push_back(e.target);
        // A property never blocks. Its ERROR still counts only when no plain participant blocks,
        // because blocked is tested before the moves are combined.
        if (opts[i].empty() && inst[k].property) opts[i].push_back(kErrorId);
        blocked = opts[i].empty();
      }
      if (blocked) continue;
      // Every combination of the participants' moves.
      std::vector<std::size_t> pick(opts.size(), 0);
      for (;;) {
        std::vector<int> next = nodes[n].st;
        bool error = false;
        for (std::size_t i = 0; i < opts.size(); ++i) {
          next[parts[a][i]] = opts[i][pick[i]];
          error = error || opts[i][pick[i]] == kErrorId;
        }
        if (error) {
          v.kind = Verdict::kViolated;
          v.trace = traceTo(n, static_cast<int>(a));
          v.states = nodes.size();
          return v;
        }
        // Nothing is inserted for a joint state seen before. The map keeps its own copy as key, so
        // next can be moved into the node.
        if (index.emplace(next, nodes.size()).second) {
          nodes.push_back({std::move(next), n, static_cast<int>(a)});
          // The start state counts too: with maxStates 1 the first new state makes two and ends
          // the search.
          if (nodes.size() > maxStates) {
            v.kind = Verdict::kBound;
            v.states = nodes.size();
            return v;
          }
        }
        std::size_t i = 0;
        while (i < pick.size() && ++pick[i] == opts[i].size()) pick[i++] = 0;
        if (i == pick.size()) break;
      }
    }
  }
  v.kind = Verdict::kHolds;
  v.states = nodes.size();
  return v;
}

std::string FormatAnswer(const Verdict& v) {
  // kBound would come out as a violation here, so the caller has to handle it first, as
  // Peer::Answer does.
  if (v.kind == Verdict::kHolds) return "LTSA_PROPERTY_HOLDS\n";
  std::string s = "LTSA_PROPERTY_DOES_NOT_HOLD\n";
  for (const std::string& t : v.trace) s += t + "\n";
  return s + "END_COUNTEREXAMPLE\n";
}

namespace {

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// "||...", or "[property] NAME = (".
bool StartsRound(const std::string& line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  if (line.compare(i, 2, "||") == 0) return true;
  if (line.compare(i, 8, "property") == 0 && i + 8 < line.size() && std::isspace(static_cast<unsigned char>(line[i + 8])))
    i = line.find_first_not_of(" \t", i + 8);
  // With nothing but blanks after "property", i is npos here; the loop does not run and i == b
  // returns false.
  std::size_t b = i;
  while (i < line.size() && NameChar(line, i)) ++i;
  if (i == b) return false;
  i = line.find_first_not_of(" \t", i);
  if (i == std::string::npos || line[i] != '=') return false;
  i = line.find_first_not_of(" \t", i + 1);
  // The bracket must stand on the same line: "A = (" opens a round, while "A = B" passes as a
  // message.
  return i != std::string::npos && line[i] == '(';
}

}  // namespace

// Both fixed words are tested first and so are recognised inside a round as well as outside.
// COUNTEREXAMPLE_VALID leaves an open round as it is and is not added to it; an end line with no
// round open still gives a round, holding that line alone.
RoundReader::Event RoundReader::Feed(const std::string& line) {
  Event ev;
  std::string t = Trim(line);
  if (t == "COUNTEREXAMPLE_VALID") {
    ev.kind = Event::kValid;
    ev.text = t;
    return ev;
  }
  if (t == "END_ZORVA_OUTPUT") {
    ev.kind = Event::kRound;
    ev.text = round_ + line + "\n";
    round_.clear();
    inRound_ = false;
    return ev;
  }
  if (inRound_) {
    // Blank lines are kept as well, so that they count in the line numbers of a ParseError.
    round_ += line + "\n";
    return ev;
  }
  if (t.empty()) return ev;
  if (StartsRound(line)) {
    inRound_ = true;
    round_ = line + "\n";
    return ev;
  }
  ev.kind = Event::kMessage;
  ev.text = line;
  return ev;
}

std::optional<std::string> RoundReader::Finish() {
  if (!inRound_) return std::nullopt;
  inRound_ = false;
  std::string r;
  r.swap(round_);
  return r;
}

}  // namespace ltsa
