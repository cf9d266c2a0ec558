// Default values of the broker's options, and fixed sizes.
#ifndef PELKO_DEFAULTS_H
#define PELKO_DEFAULTS_H

#define DEFAULT_MATCH_SEM "default"
#define DEFAULT_INT_VAL 10
#define DEFAULT_DBL_VAL 10.0
#define DEFAULT_STR_VAL "default"
#define DEFAULT_SUB_UPDATE_INTERVAL 15
#define DEFAULT_MIN_SUB_UPDATE 0
#define DEFAULT_MIN_UNSUB_UPDATE 0
#define DEFAULT_NOTIFY false
#define DEFAULT_PORT ((unsigned short)0)
#define DEFAULT_BACKLOG 10
#define MAX_PUBQ_LEN 10000
#define MAX_SUBQ_LEN 250000
#define MAX_UNSUBQ_LEN 200
#define MAX_NOTQ_LEN 500
#define MAX_NOTTQ_LEN 100
#define DEFAULT_CURR_SUB_FILE "curr_subs.quarn"
#define NOT_THREAD_NUM 5

// Clients served at once; a connection over the bound is closed at once.
#define DEFAULT_MAX_CLIENTS 256
// Whether a connect request may name an address other than the client's.
#define DEFAULT_CONNECT_ANY_ADDRESS false
// Notifications written on one listener connection before their replies.
#define DEFAULT_MAX_IN_FLIGHT 64
// Diagram nodes one subscription may add; a subscription over it is refused.
#define DEFAULT_MAX_DIAGRAM_NODES 4096
// Diagram nodes the build of one update cycle may create in all.
#define DEFAULT_MAX_CYCLE_NODES 16777216
// Notifications waiting for one listener at most; a listener whose backlog
// is full is closed as a slow consumer.
#define DEFAULT_MAX_LISTENER_BACKLOG 8192
// Clients of one address served at once.
#define DEFAULT_MAX_CLIENTS_PER_ADDRESS 128
// Seconds a client may stay silent between requests.
#define DEFAULT_IDLE_TIMEOUT 60
// Mebibytes the diagrams of all admitted subscriptions may take; a
// subscription that would pass it is refused.
#define DEFAULT_MAX_DIAGRAM_MEMORY 256
// Bytes one diagram node costs at most while a cycle replaces the installed
// structures: the kernel's node with its growth room, and the flattened
// node of the new and of the old array.
#define DIAGRAM_BYTES_PER_NODE 64
// Seconds a connection has to finish its version handshake.
#define DEFAULT_HANDSHAKE_TIMEOUT 5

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
