// Entry point of the broker.
#include <unistd.h>

#include "Pelko.h"
#include "PelkoParams.h"
#include "pelko_wrapper.h"

int main(int argc, char** argv) {
  InitNetwork();
  PelkoParams params;
  ExtractParams(argc, argv, params);
  Pelko* pelko = new Pelko(params);
  pelko->Start();
  for (;;) sleep(5);
}
