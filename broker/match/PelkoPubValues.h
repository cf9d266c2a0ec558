// What an atom is evaluated on: the typed values one publication carries,
// and the values that an attribute it does not carry takes.
#ifndef PELKO_PUB_VALUES_H
#define PELKO_PUB_VALUES_H

#include <map>
#include <string>

namespace pelko {

class PelkoPubValues {
 public:
  std::map<std::string, int>& GetIntAssigns() { return intAssigns; }
  std::map<std::string, double>& GetDblAssigns() { return dblAssigns; }
  std::map<std::string, std::string>& GetStrAssigns() { return strAssigns; }
  const std::map<std::string, int>& GetIntAssigns() const { return intAssigns; }
  const std::map<std::string, double>& GetDblAssigns() const { return dblAssigns; }
  const std::map<std::string, std::string>& GetStrAssigns() const { return strAssigns; }

 private:
  std::map<std::string, int> intAssigns;
  std::map<std::string, double> dblAssigns;
  std::map<std::string, std::string> strAssigns;
};

class PelkoValueDefaults {
 public:
  virtual ~PelkoValueDefaults() {}
  virtual int GetDefaultInt() const = 0;
  virtual double GetDefaultDbl() const = 0;
  virtual std::string GetDefaultStr() const = 0;
};

}  // namespace pelko

#endif
