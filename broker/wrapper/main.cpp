// Entry point of the broker.
#include <malloc.h>
#include <unistd.h>

#include "Pelko.h"
#include "PelkoParams.h"
#include "pelko_wrapper.h"

int main(int argc, char** argv) {
  // Every update cycle frees the whole previous set of small objects while
  // it builds the next; fast bins only add consolidation passes over them.
  // Set before any thread starts.
  mallopt(M_MXFAST, 0);
  InitNetwork();
  PelkoParams params;
  ExtractParams(argc, argv, params);
  Pelko* pelko = new Pelko(params);
  pelko->Start();
  for (;;) sleep(5);
}
