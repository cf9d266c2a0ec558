void ipc_step(void);
void main_ipc(void) { while (1) { ipc_step(); } }
