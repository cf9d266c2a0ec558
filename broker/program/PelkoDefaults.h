// The broker's fixed sizes; the options' defaults are in PelkoOptionRows.h.
#ifndef PELKO_DEFAULTS_H
#define PELKO_DEFAULTS_H

// Bytes one diagram node costs at most while a cycle replaces the installed
// structures: the kernel's node with its growth room, the flattened node of
// the new and of the old array, and the build's node map and work lists
// (measured: 87 at the peak of a cycle of large diagrams).
#define DIAGRAM_BYTES_PER_NODE 96

// Size of the parser's token buffer, terminating zero included.
#define MAX_TOKEN_SIZE 1024
// Publications in one match pass.
#define MATCH_BATCH_SIZE 1

// Bounds on what a client may send.
#define MAX_TEXT_LEN (1 << 20)
#define MAX_ID_LEN 4096
#define MAX_ADDRESS_LEN 4096
#define MAX_CONNECT_DELAY 60

#endif
