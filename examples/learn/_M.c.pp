void step(void);
void main_M(void) { while (1) { step(); } }
