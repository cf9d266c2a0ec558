// Omega expressions: the temporal patterns of omega operators, over
// numbered markers that stand for the operator's arguments.
#ifndef ZORVA_OMEGAEXPR_H
#define ZORVA_OMEGAEXPR_H

#include <set>
#include <string>
#include <vector>

namespace zorva {

class BasicLtl;
class BasicSeaw;

// One node of an omega expression. Owns its operands; copying is deep.
class OmegaExpr {
 public:
  static constexpr int OMEGA_NONE = 10500;
  static constexpr int OMEGA_X = 10510;
  static constexpr int OMEGA_G = 10520;
  static constexpr int OMEGA_F = 10530;
  static constexpr int OMEGA_U = 10540;
  static constexpr int OMEGA_R = 10550;
  static constexpr int OMEGA_OR = 10560;
  static constexpr int OMEGA_AND = 10570;
  static constexpr int OMEGA_NOT = 10580;
  static constexpr int OMEGA_MARKER = 10590;
  static constexpr int OMEGA_REGULAR = 10600;
  static constexpr int REGULAR_OR = 10610;
  static constexpr int REGULAR_AND = 10620;
  static constexpr int REGULAR_DOT = 10630;
  static constexpr int REGULAR_PLUS = 10640;
  static constexpr int REGULAR_STAR = 10650;
  static constexpr int REGULAR_NOT = 10660;
  static constexpr int REGULAR_MARKERS = 10670;

  int type;
  OmegaExpr* lhs;
  OmegaExpr* rhs;
  std::set<int> markers;
  // Levels of the tree from this node down, 1 for a leaf. Whoever links
  // operands in by hand sets it (SetDepth).
  int depth = 1;

  OmegaExpr();
  // A marker leaf.
  explicit OmegaExpr(int k);
  // A leaf of regular markers (possibly none).
  explicit OmegaExpr(const std::set<int>& m);
  // One-operand kinds over a copy of e.
  OmegaExpr(int t, const OmegaExpr* e);
  // Two-operand kinds over copies of a and b.
  OmegaExpr(int t, const OmegaExpr* a, const OmegaExpr* b);
  // OMEGA_REGULAR: optional regular prefix, then the repeated part.
  OmegaExpr(const OmegaExpr* prefix, const OmegaExpr* part);
  // Field-wise, with copies of the non-null operands.
  OmegaExpr(int t, const OmegaExpr* a, const OmegaExpr* b, const std::set<int>& m);
  OmegaExpr(const OmegaExpr& o);
  OmegaExpr& operator=(const OmegaExpr& o);
  ~OmegaExpr();

  OmegaExpr* Clone() const { return new OmegaExpr(*this); }
  void Cleanup();
  // depth from the operands' depths.
  void SetDepth();

  // The LTL working tree of this expression with marker k standing for
  // args[k - 1]; the caller owns it. Null when the expression holds a kind
  // with no LTL form (the regular kinds and OMEGA_NONE).
  BasicLtl* ToLtl(const std::vector<BasicSeaw*>& args) const;

  // The number of a marker text "$digits", clamped to the int range.
  static int MarkerNumber(const std::string& text);
};

}  // namespace zorva

#endif
