// Entry point of the broker.
#include <malloc.h>
#include <unistd.h>

#include "Pelko.h"
#include "PelkoOptionTable.h"
#include "PelkoParams.h"
#include "PelkoSocket.h"

using namespace pelko;

int main(int argc, char** argv) {
  // Every update cycle frees the whole previous set of small objects while
  // it builds the next; fast bins only add consolidation passes over them.
  // Set before any thread starts.
  mallopt(M_MXFAST, 0);
  PelkoParams params;
  PelkoReadOptions(argc, argv, params);
  PelkoSocket::SetDefaultTimeout(params.GetIoTimeout());
  Pelko* pelko = new Pelko(params);
  pelko->Start();
  for (;;) sleep(5);
}
