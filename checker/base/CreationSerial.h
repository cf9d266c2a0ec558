// A number that tells objects of one class apart by creation, for orders
// that must not depend on memory addresses.
#ifndef ZORVA_CREATIONSERIAL_H
#define ZORVA_CREATIONSERIAL_H

namespace zorva {

// A fresh number (from 1) on construction and on copy; assignment keeps the
// object's own. Owner gives each class its own count.
template <class Owner>
class CreationSerial {
 public:
  CreationSerial() : value(++next) {}
  CreationSerial(const CreationSerial&) : CreationSerial() {}
  CreationSerial& operator=(const CreationSerial&) { return *this; }
  unsigned long long Get() const { return value; }

 private:
  static inline unsigned long long next = 0;
  unsigned long long value;
};

// Orders pointers by their objects' serials, null first: sets and maps
// keyed by such pointers then iterate the same way on every run.
template <class T>
struct BySerial {
  bool operator()(const T* a, const T* b) const {
    return (a ? a->GetSerial() : 0) < (b ? b->GetSerial() : 0);
  }
};

}  // namespace zorva

#endif
