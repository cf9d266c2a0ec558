// Start-up of the broker: network hook and option reading.
#ifndef PELKO_WRAPPER_H
#define PELKO_WRAPPER_H

class PelkoParams;

void InitNetwork();
// Fills params from the command line; a bad value or an option without a
// value ends the process.
void ExtractParams(int argc, char** argv, PelkoParams& params);

#endif
