void cs_step(void);
void main_cs(void) { while (1) { cs_step(); } }
